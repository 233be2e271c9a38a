/*
 * Parses DNS queries and builds the replies of a fake Cast responder on a loopback UDP socket. A
 * datagram that reads as a query is recorded, answered if answering is on, and then reported
 * through queryReceived. answer() picks the matching receivers and lets DnsPacketWriter lay out
 * the records, compressing names against offsets remembered while the body grows; packet() puts
 * the header in front at the end. Goodbyes and raw bytes go to the last querier, so they need an
 * earlier query.
 */
#include "support/test_mdns_responder.h"

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtEndian>
#include <algorithm>
#include <optional>
#include <stdexcept>

namespace vorelune::test {

namespace {

constexpr quint16 typeA = 1;
constexpr quint16 typePtr = 12;
constexpr quint16 typeTxt = 16;
constexpr quint16 typeAaaa = 28;
constexpr quint16 typeSrv = 33;
const QString serviceName = QStringLiteral("_googlecast._tcp.local");

// High byte first, the order DNS uses on the wire: 0x8400 becomes 84 00.
void putU16(QByteArray& out, quint16 value) {
    out.append(static_cast<char>(value >> 8));
    out.append(static_cast<char>(value & 0xFF));
}

void putU32(QByteArray& out, quint32 value) {
    putU16(out, static_cast<quint16>(value >> 16));
    putU16(out, static_cast<quint16>(value & 0xFFFF));
}

// Builds the key under which a name's tail is remembered. Lower case makes names match as DNS
// compares them, and escaping dots keeps the single label "a.b" apart from the two labels "a" and
// "b".
QString suffixKey(const QList<QByteArray>& labels, qsizetype from) {
    QStringList parts;
    for (qsizetype i = from; i < labels.size(); ++i) {
        parts.append(QString::fromUtf8(labels[i]).toLower().replace('.', QStringLiteral("\\.")));
    }
    return parts.join('.');
}

// Reads the question of a query we sent (uncompressed names only, which is
// what queriers send); nothing when it does not read.
std::optional<ReceivedQuery> readQuery(const QByteArray& packet) {
    // A DNS header is 12 bytes; anything shorter cannot be read at the fixed offsets below.
    if (packet.size() < 12) {
        return std::nullopt;
    }
    const auto* bytes = reinterpret_cast<const uchar*>(packet.constData());
    ReceivedQuery query;
    query.id = qFromBigEndian<quint16>(bytes);
    const quint16 flags = qFromBigEndian<quint16>(bytes + 2);
    // The top flag bit marks a response, which is ignored, and bytes 4 and 5 hold the question
    // count. Only the first question is read.
    if ((flags & 0x8000) != 0 || qFromBigEndian<quint16>(bytes + 4) < 1) {
        return std::nullopt;
    }
    qsizetype pos = 12;
    QStringList labels;
    while (true) {
        if (pos >= packet.size()) {
            return std::nullopt;
        }
        const int length = bytes[pos];
        if (length == 0) {
            ++pos;
            break;
        }
        // Labels have at most 63 bytes. A compression pointer starts with its two top bits set, so
        // it reads as 192 or more and is refused here too.
        if (length > 63 || pos + 1 + length > packet.size()) {
            return std::nullopt;
        }
        labels.append(QString::fromUtf8(packet.mid(pos + 1, length)));
        pos += 1 + length;
    }
    // Type and class follow the name with two bytes each; both must be present, though only the
    // type is kept.
    if (pos + 4 > packet.size()) {
        return std::nullopt;
    }
    query.name = labels.join('.');
    query.type = qFromBigEndian<quint16>(bytes + pos);
    return query;
}

}  // namespace

DnsPacketWriter::DnsPacketWriter(quint16 id, quint16 flags, bool compress)
    : id_(id), flags_(flags), compress_(compress) {}

// Splits the UTF-8 bytes, so label sizes count bytes, not characters. "Living\.Room.local" gives
// "Living.Room" and "local". A trailing dot adds no empty label, which would end the name early on
// the wire.
QList<QByteArray> DnsPacketWriter::labels(const QString& dotted) {
    QList<QByteArray> result;
    QByteArray label;
    const QByteArray text = dotted.toUtf8();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            label.append(text[++i]);
        } else if (text[i] == '.') {
            result.append(label);
            label.clear();
        } else {
            label.append(text[i]);
        }
    }
    if (!label.isEmpty()) {
        result.append(label);
    }
    return result;
}

// Before each label, looks for the remaining suffix among those already written. With
// "_googlecast._tcp.local" as the question at offset 12, "local" starts at 12 + 12 + 5 = 29, so a
// later "tv.local" is written as the label "tv" and the pointer C0 1D. A pointer ends the name,
// hence the return without a zero byte.
void DnsPacketWriter::writeName(const QList<QByteArray>& labels) {
    for (qsizetype i = 0; i < labels.size(); ++i) {
        const QString key = suffixKey(labels, i);
        if (compress_) {
            for (const auto& [suffix, offset] : suffixes_) {
                if (suffix == key) {
                    putU16(body_, static_cast<quint16>(0xC000 | offset));
                    return;
                }
            }
            // Pointers count from the start of the packet, so the 12 header bytes that packet()
            // adds later are included here.
            const qsizetype offset = 12 + body_.size();
            // A pointer has 14 bits for its offset; suffixes further out are not remembered and
            // are written in full.
            if (offset < 0x3FFF) {
                suffixes_.append({key, static_cast<quint16>(offset)});
            }
        }
        body_.append(static_cast<char>(labels[i].size()));
        body_.append(labels[i]);
    }
    body_.append('\0');
}

DnsPacketWriter& DnsPacketWriter::question(const QString& name, quint16 type) {
    writeName(labels(name));
    putU16(body_, type);
    putU16(body_, 1);
    ++questions_;
    return *this;
}

DnsPacketWriter& DnsPacketWriter::additional() {
    inAdditional_ = true;
    return *this;
}

DnsPacketWriter& DnsPacketWriter::record(const QString& name, quint16 type, quint32 ttl,
                                         quint16 recordClass, const std::function<void()>& data) {
    writeName(labels(name));
    putU16(body_, type);
    putU16(body_, recordClass);
    putU32(body_, ttl);
    const qsizetype lengthAt = body_.size();
    // Holds the place of the data length, which is known only once compressed names are written.
    // For an A record the body then grows by 2 + 4 bytes, and taking off these 2 leaves 4.
    putU16(body_, 0);
    data();
    const qsizetype length = body_.size() - lengthAt - 2;
    body_[lengthAt] = static_cast<char>(length >> 8);
    body_[lengthAt + 1] = static_cast<char>(length & 0xFF);
    ++(inAdditional_ ? additionals_ : answers_);
    return *this;
}

// Class 1 without the top bit: several receivers share this PTR name, so one record must not flush
// the others from a cache. The records unique to a receiver use 0x8001, which sets that
// cache-flush bit.
DnsPacketWriter& DnsPacketWriter::ptr(const QString& name, const QString& target, quint32 ttl) {
    return record(name, typePtr, ttl, 0x0001, [&] { writeName(labels(target)); });
}

DnsPacketWriter& DnsPacketWriter::srv(const QString& name, const QString& host, quint16 port,
                                      quint32 ttl) {
    return record(name, typeSrv, ttl, 0x8001, [&] {
        // Priority and weight, both 0, come before the port.
        putU16(body_, 0);
        putU16(body_, 0);
        putU16(body_, port);
        writeName(labels(host));
    });
}

DnsPacketWriter& DnsPacketWriter::txt(const QString& name, const QList<QByteArray>& texts,
                                      quint32 ttl) {
    return record(name, typeTxt, ttl, 0x8001, [&] {
        for (const QByteArray& text : texts) {
            body_.append(static_cast<char>(text.size()));
            body_.append(text);
        }
        // A TXT record must hold at least one string, so an empty list becomes a single string of
        // length zero.
        if (texts.isEmpty()) {
            body_.append('\0');
        }
    });
}

DnsPacketWriter& DnsPacketWriter::a(const QString& name, const QHostAddress& address, quint32 ttl) {
    return record(name, typeA, ttl, 0x8001, [&] { putU32(body_, address.toIPv4Address()); });
}

DnsPacketWriter& DnsPacketWriter::aaaa(const QString& name, const QHostAddress& address,
                                       quint32 ttl) {
    return record(name, typeAaaa, ttl, 0x8001, [&] {
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        body_.append(reinterpret_cast<const char*>(bytes.c), 16);
    });
}

DnsPacketWriter& DnsPacketWriter::raw(const QString& name, quint16 type, const QByteArray& data,
                                      quint32 ttl, quint16 recordClass) {
    return record(name, type, ttl, recordClass, [&] { body_.append(data); });
}

// The header is built last because the section counts are final only now. The fixed 0 is the count
// of the authority section, which is never written.
QByteArray DnsPacketWriter::packet() const {
    QByteArray out;
    putU16(out, id_);
    putU16(out, flags_);
    putU16(out, static_cast<quint16>(questions_));
    putU16(out, static_cast<quint16>(answers_));
    putU16(out, 0);
    putU16(out, static_cast<quint16>(additionals_));
    return out + body_;
}

// Escapes dots in the instance so that labels() turns it back into one label: "Living.Room" stays
// whole in front of the service name.
QString AnnouncedCastDevice::instanceName() const {
    QString label = instance;
    return label.replace('.', QStringLiteral("\\.")) + '.' + serviceName;
}

QString AnnouncedCastDevice::hostName() const {
    return host + QStringLiteral(".local");
}

TestMdnsResponder::TestMdnsResponder(QObject* parent)
    : QObject(parent), socket_(new QUdpSocket(this)) {
    if (!socket_->bind(QHostAddress::LocalHost, 0)) {
        throw std::runtime_error("the test mDNS responder cannot bind 127.0.0.1");
    }
    connect(socket_, &QUdpSocket::readyRead, this, &TestMdnsResponder::onReadyRead);
}

TestMdnsResponder::~TestMdnsResponder() = default;

quint16 TestMdnsResponder::port() const {
    return socket_->localPort();
}

void TestMdnsResponder::setReceivers(QList<AnnouncedCastDevice> receivers) {
    receivers_ = std::move(receivers);
}

void TestMdnsResponder::setAnswering(bool answering) {
    answering_ = answering;
}

void TestMdnsResponder::setOnePacketPerReceiver(bool split) {
    split_ = split;
}

int TestMdnsResponder::queryCount(quint16 type) const {
    return static_cast<int>(
        std::count_if(queries_.begin(), queries_.end(),
                      [type](const ReceivedQuery& q) { return q.type == type; }));
}

void TestMdnsResponder::onReadyRead() {
    // One readyRead can stand for several datagrams, so the queue is drained each time.
    while (socket_->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket_->receiveDatagram();
        auto query = readQuery(datagram.data());
        if (!query) {
            continue;
        }
        query->senderPort = static_cast<quint16>(datagram.senderPort());
        lastSender_ = datagram.senderAddress();
        lastSenderPort_ = query->senderPort;
        queries_.append(*query);
        if (answering_) {
            answer(*query, lastSender_, lastSenderPort_);
        }
        // Emitted after recording and answering, so a slot that changes the receivers affects
        // later queries, not this one.
        Q_EMIT queryReceived(*query);
    }
}

void TestMdnsResponder::writeReceivers(DnsPacketWriter& packet,
                                       const QList<AnnouncedCastDevice>& receivers,
                                       bool goodbye) const {
    auto ttl = [goodbye](quint32 value) { return goodbye ? 0 : value; };
    for (const AnnouncedCastDevice& receiver : receivers) {
        const QString pointerName =
            receiver.subtypeOnly.isEmpty()
                ? serviceName
                : receiver.subtypeOnly + QStringLiteral("._sub.") + serviceName;
        packet.ptr(pointerName, receiver.instanceName(), ttl(receiver.ttl));
    }
    // All PTRs must be written before this call, as the writer cannot go back to the answer
    // section.
    packet.additional();
    for (const AnnouncedCastDevice& receiver : receivers) {
        packet.srv(receiver.instanceName(), receiver.hostName(), receiver.port, ttl(receiver.ttl));
        packet.txt(receiver.instanceName(), receiver.txt, ttl(4500));
        // A goodbye withdraws the address even for a receiver whose announcements leave it out.
        if (receiver.includeAddress || goodbye) {
            packet.a(receiver.hostName(), receiver.address, ttl(receiver.ttl));
        }
    }
}

void TestMdnsResponder::answer(const ReceivedQuery& query, const QHostAddress& to, quint16 port) {
    QList<QByteArray> packets;
    // Starts each reply with the query's ID and question. The question's name comes first in the
    // body, so the records after it can point back to it.
    auto reply = [&query] {
        DnsPacketWriter packet(query.id);
        packet.question(query.name, query.type);
        return packet;
    };
    // With no receivers nothing is sent, rather than an empty answer. Types other than PTR and A
    // get no reply.
    if (query.type == typePtr && query.name.compare(serviceName, Qt::CaseInsensitive) == 0 &&
        !receivers_.isEmpty()) {
        if (split_) {
            for (const AnnouncedCastDevice& receiver : receivers_) {
                DnsPacketWriter packet = reply();
                writeReceivers(packet, {receiver}, false);
                packets.append(packet.packet());
            }
        } else {
            DnsPacketWriter packet = reply();
            writeReceivers(packet, receivers_, false);
            packets.append(packet.packet());
        }
    } else if (query.type == typeA) {
        for (const AnnouncedCastDevice& receiver : receivers_) {
            if (receiver.hostName().compare(query.name, Qt::CaseInsensitive) == 0) {
                DnsPacketWriter packet = reply();
                packet.a(receiver.hostName(), receiver.address, receiver.ttl);
                packets.append(packet.packet());
            }
        }
    }
    for (const QByteArray& bytes : packets) {
        socket_->writeDatagram(bytes, to, port);
    }
}

void TestMdnsResponder::sendGoodbye(const AnnouncedCastDevice& receiver) {
    DnsPacketWriter packet;
    writeReceivers(packet, {receiver}, true);
    sendRaw(packet.packet());
}

void TestMdnsResponder::sendRaw(const QByteArray& packet) {
    // The port is 0 until a first query has been read; until then there is nobody to send to and
    // the bytes are dropped.
    if (lastSenderPort_ != 0) {
        socket_->writeDatagram(packet, lastSender_, lastSenderPort_);
    }
}

}  // namespace vorelune::test
