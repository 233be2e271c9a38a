#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <functional>

class QUdpSocket;

namespace vorelune::test {

// Writes DNS messages the way responders do, names compressed against the
// names already written (unless told not to). Records go to the answer
// section until additional() is called.
class DnsPacketWriter {
public:
    explicit DnsPacketWriter(quint16 id = 0, quint16 flags = 0x8400, bool compress = true);

    // Labels of a dotted name; "\." keeps a dot inside a label.
    static QList<QByteArray> labels(const QString& dotted);

    DnsPacketWriter& question(const QString& name, quint16 type);
    DnsPacketWriter& additional();
    DnsPacketWriter& ptr(const QString& name, const QString& target, quint32 ttl = 120);
    DnsPacketWriter& srv(const QString& name, const QString& host, quint16 port, quint32 ttl = 120);
    DnsPacketWriter& txt(const QString& name, const QList<QByteArray>& texts, quint32 ttl = 4500);
    DnsPacketWriter& a(const QString& name, const QHostAddress& address, quint32 ttl = 120);
    DnsPacketWriter& aaaa(const QString& name, const QHostAddress& address, quint32 ttl = 120);
    // A record with data written as given.
    DnsPacketWriter& raw(const QString& name, quint16 type, const QByteArray& data,
                         quint32 ttl = 120, quint16 recordClass = 0x8001);

    QByteArray packet() const;

private:
    void writeName(const QList<QByteArray>& labels);
    // Writes the record's head, then its data through `data` (which appends
    // to body_), then patches the data length.
    DnsPacketWriter& record(const QString& name, quint16 type, quint32 ttl, quint16 recordClass,
                            const std::function<void()>& data);

    quint16 id_;
    quint16 flags_;
    bool compress_;
    int questions_ = 0;
    int answers_ = 0;
    int additionals_ = 0;
    bool inAdditional_ = false;
    QByteArray body_;  // everything after the header
    // Offsets (in the whole packet) of the name suffixes written so far.
    QList<QPair<QString, quint16>> suffixes_;
};

// A Google Cast receiver as the responder announces it.
struct AnnouncedCastDevice {
    QString instance;  // first label of "<instance>._googlecast._tcp.local"
    QString host;      // first label of the SRV target "<host>.local"
    QHostAddress address{QHostAddress::LocalHost};
    quint16 port = 8009;
    QList<QByteArray> txt;       // "id=…", "fn=…", …
    quint32 ttl = 120;           // PTR, SRV and A; TXT uses 4500
    bool includeAddress = true;  // the A record rides with the PTR answer
    // Announced only under this subtype ("<sub>._sub._googlecast._tcp.local")
    // instead of the service itself.
    QString subtypeOnly{};

    QString instanceName() const;
    QString hostName() const;
};

// A query as the responder received it.
struct ReceivedQuery {
    quint16 id = 0;
    QString name;  // dotted, as sent
    quint16 type = 0;
    quint16 senderPort = 0;
};

// A multicast DNS responder on 127.0.0.1 (a port the system picks) that
// answers queries the way receivers answer one-shot queries: by unicast to
// the sender, echoing the query's ID and question. PTR queries for
// "_googlecast._tcp.local" get the PTR of each receiver with its SRV, TXT and
// A records; A queries for a receiver's host get its address. It runs on the
// test's event loop and records every query.
class TestMdnsResponder : public QObject {
    Q_OBJECT
public:
    explicit TestMdnsResponder(QObject* parent = nullptr);
    ~TestMdnsResponder() override;

    quint16 port() const;

    void setReceivers(QList<AnnouncedCastDevice> receivers);
    // Whether queries get answers at all.
    void setAnswering(bool answering);
    // Each receiver in a packet of its own instead of one packet for all.
    void setOnePacketPerReceiver(bool split);

    // Sends to whoever queried last: the receiver's records with TTL 0.
    void sendGoodbye(const AnnouncedCastDevice& receiver);
    // Sends these bytes to whoever queried last.
    void sendRaw(const QByteArray& packet);

    QList<ReceivedQuery> queries() const { return queries_; }
    int queryCount(quint16 type) const;

Q_SIGNALS:
    void queryReceived(const vorelune::test::ReceivedQuery& query);

private:
    void onReadyRead();
    void answer(const ReceivedQuery& query, const QHostAddress& to, quint16 port);
    // The PTRs in the answer section, then SRV, TXT and A of each receiver in
    // the additional one; all with TTL 0 for a goodbye.
    void writeReceivers(DnsPacketWriter& packet, const QList<AnnouncedCastDevice>& receivers,
                        bool goodbye) const;

    QUdpSocket* socket_;
    QList<AnnouncedCastDevice> receivers_;
    QList<ReceivedQuery> queries_;
    bool answering_ = true;
    bool split_ = false;
    QHostAddress lastSender_;
    quint16 lastSenderPort_ = 0;
};

}  // namespace vorelune::test
