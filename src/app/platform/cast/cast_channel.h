#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

#include "core/utils/clock.h"

namespace vorelune {

// One message of the Cast channel. Everything we send and read carries a JSON
// text payload; binary payloads (device authentication) are read but unused.
struct CastChannelMessage {
    QString sourceId;
    QString destinationId;
    QString nameSpace;
    QByteArray payloadUtf8;
    bool binary = false;
    QByteArray payloadBinary;

    // The payload as a JSON object; empty when it is not one.
    QJsonObject json() const;
    static CastChannelMessage withJson(QString source, QString destination, QString nameSpace,
                                       const QJsonObject& payload);

    friend bool operator==(const CastChannelMessage&, const CastChannelMessage&) = default;
};

namespace castns {
inline constexpr auto connection = "urn:x-cast:com.google.cast.tp.connection";
inline constexpr auto heartbeat = "urn:x-cast:com.google.cast.tp.heartbeat";
inline constexpr auto receiver = "urn:x-cast:com.google.cast.receiver";
inline constexpr auto media = "urn:x-cast:com.google.cast.media";
}  // namespace castns

// Largest message body a receiver may send or accept.
inline constexpr qsizetype castMaxBodySize = 65536;

// The serialized message (no length prefix); empty when it cannot be encoded.
QByteArray encodeCastMessage(const CastChannelMessage& message);
// One frame: the 4-byte big-endian length, then the serialized message.
QByteArray encodeCastFrame(const CastChannelMessage& message);
// Reads a serialized message; none when the bytes are not one.
std::optional<CastChannelMessage> decodeCastMessage(const QByteArray& body);

// Cuts the byte stream of a channel into messages: frames may arrive split
// across reads or several in one read.
class CastFrameReader {
public:
    struct Result {
        QList<CastChannelMessage> messages;
        // Set when the stream broke the protocol; the reader then stays failed
        // and the connection must be dropped.
        std::optional<QString> error;
    };

    Result feed(const QByteArray& bytes);
    bool failed() const { return failed_; }
    // Bytes held while waiting for the rest of a frame.
    qsizetype pending() const { return buffer_.size(); }

private:
    QByteArray buffer_;
    bool failed_ = false;
};

struct CastChannelOptions {
    using Ms = std::chrono::milliseconds;
    Ms connectTimeout{10000};
    // We ping the receiver this often; it is considered gone when nothing at
    // all arrived from it for `livenessTimeout`.
    Ms pingInterval{5000};
    Ms livenessTimeout{10000};
    QString senderId = QStringLiteral("sender-0");
    // Timers run on it; empty: the system clock.
    std::shared_ptr<Clock> clock{};
};

// The TLS connection to one receiver: framing, virtual connections and the
// heartbeat. Messages to other endpoints than ours are not passed on.
class CastChannel : public QObject {
    Q_OBJECT
public:
    explicit CastChannel(CastChannelOptions options = {}, QObject* parent = nullptr);
    ~CastChannel() override;

    // Connects and runs the TLS handshake; throws CastError on failure or
    // time-out. Starts the heartbeat once open.
    QCoro::Task<> open(QHostAddress address, quint16 port);
    bool isOpen() const;
    // Our address on the connection: the one the receiver can reach us by.
    QHostAddress localAddress() const;
    const QString& senderId() const;

    void send(const QString& destination, const QString& nameSpace, const QJsonObject& payload);
    // Opens or closes a virtual connection to `destination`.
    void connectTo(const QString& destination);
    void closeVirtual(const QString& destination);
    // Closes the connection at once; closed() follows with `reason` unless it
    // was closed already.
    void close(const QString& reason = {});

Q_SIGNALS:
    void messageReceived(const vorelune::CastChannelMessage& message);
    // The connection ended (by us, the receiver, a protocol error or silence).
    void closed(const QString& reason);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace vorelune
