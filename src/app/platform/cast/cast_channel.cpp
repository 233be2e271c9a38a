/*
 * Speaks the Cast V2 wire protocol over a TLS socket, as protobuf messages each behind a four-byte
 * length. open() waits for the handshake and then wires the socket: received bytes go through
 * CastFrameReader, heartbeats are handled on the spot, and messages for this sender or for
 * everyone leave as messageReceived. send() takes the reverse path through withJson() and
 * encodeCastFrame(). One timer pings the receiver and another closes the channel when it goes
 * quiet. A channel serves one connection only, so open() can be called once and a closed channel
 * stays closed.
 */
#include "platform/cast/cast_channel.h"

#include <qcoro/qcorosignal.h>

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QtEndian>
#include <string>

#include "core/cast/cast_client.h"
#include "platform/cast/cast_channel.pb.h"

Q_LOGGING_CATEGORY(lcCastChannel, "vorelune.cast.channel", QtWarningMsg)

namespace vorelune {

namespace pb = castchannel;

// A payload that is not a JSON object, or not JSON at all, gives an empty object, so callers can
// look up keys without checking first.
QJsonObject CastChannelMessage::json() const {
    const QJsonDocument doc = QJsonDocument::fromJson(payloadUtf8);
    return doc.isObject() ? doc.object() : QJsonObject{};
}

CastChannelMessage CastChannelMessage::withJson(QString source, QString destination,
                                                QString nameSpace, const QJsonObject& payload) {
    CastChannelMessage message;
    message.sourceId = std::move(source);
    message.destinationId = std::move(destination);
    message.nameSpace = std::move(nameSpace);
    message.payloadUtf8 = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    return message;
}

QByteArray encodeCastMessage(const CastChannelMessage& message) {
    pb::CastMessage out;
    out.set_protocol_version(pb::CastMessage::CASTV2_1_0);
    out.set_source_id(message.sourceId.toStdString());
    out.set_destination_id(message.destinationId.toStdString());
    out.set_namespace_(message.nameSpace.toStdString());
    if (message.binary) {
        out.set_payload_type(pb::CastMessage::BINARY);
        out.set_payload_binary(message.payloadBinary.toStdString());
    } else {
        out.set_payload_type(pb::CastMessage::STRING);
        out.set_payload_utf8(message.payloadUtf8.toStdString());
    }
    std::string bytes;
    // An empty array stands for failure. It can't be mistaken for a real message, since the fields
    // set above always produce some bytes.
    if (!out.SerializeToString(&bytes)) {
        return {};
    }
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QByteArray encodeCastFrame(const CastChannelMessage& message) {
    const QByteArray body = encodeCastMessage(message);
    if (body.isEmpty()) {
        return {};
    }
    // The prefix counts the body only, in big-endian order: a body of 300 bytes gives 00 00 01 2C
    // and a frame of 304 bytes.
    QByteArray frame(4, Qt::Uninitialized);
    qToBigEndian<quint32>(static_cast<quint32>(body.size()), frame.data());
    frame.append(body);
    return frame;
}

std::optional<CastChannelMessage> decodeCastMessage(const QByteArray& body) {
    pb::CastMessage in;
    // Malformed bytes and missing required fields both fail; checked here
    // rather than by ParseFromArray, which would also log each failure.
    if (!in.ParsePartialFromArray(body.constData(), static_cast<int>(body.size())) ||
        !in.IsInitialized()) {
        return std::nullopt;
    }
    CastChannelMessage message;
    message.sourceId = QString::fromStdString(in.source_id());
    message.destinationId = QString::fromStdString(in.destination_id());
    message.nameSpace = QString::fromStdString(in.namespace_());
    message.binary = in.payload_type() == pb::CastMessage::BINARY;
    // Each payload is copied if present, whatever type was declared; `binary` tells which of the
    // two counts.
    if (in.has_payload_utf8()) {
        message.payloadUtf8 = QByteArray::fromStdString(in.payload_utf8());
    }
    if (in.has_payload_binary()) {
        message.payloadBinary = QByteArray::fromStdString(in.payload_binary());
    }
    return message;
}

// Bytes may arrive split or joined at any point: whole frames are taken off the front and the rest
// waits in buffer_. With a 10-byte body, a first read of 9 bytes yields nothing, and the next 5
// complete the 14-byte frame.
CastFrameReader::Result CastFrameReader::feed(const QByteArray& bytes) {
    Result result;
    if (failed_) {
        result.error = QStringLiteral("flux déjà en erreur");
        return result;
    }
    buffer_.append(bytes);
    qsizetype offset = 0;
    while (buffer_.size() - offset >= 4) {
        const quint32 length = qFromBigEndian<quint32>(buffer_.constData() + offset);
        // Checked before waiting for the body, so a huge announced length fails at once instead of
        // letting the buffer grow towards it.
        if (length > static_cast<quint32>(castMaxBodySize)) {
            failed_ = true;
            result.error = QStringLiteral("message trop long du récepteur");
            break;
        }
        if (buffer_.size() - offset - 4 < static_cast<qsizetype>(length)) {
            break;
        }
        auto message = decodeCastMessage(buffer_.mid(offset + 4, length));
        offset += 4 + static_cast<qsizetype>(length);
        if (!message) {
            // The failure is final, as later calls are refused, but messages decoded earlier in
            // this call are still returned.
            failed_ = true;
            result.error = QStringLiteral("message illisible du récepteur");
            break;
        }
        result.messages.append(std::move(*message));
    }
    if (failed_) {
        buffer_.clear();
    } else {
        // Trimmed once after the loop, so that many small frames in one read don't each shift the
        // remaining bytes.
        buffer_.remove(0, offset);
    }
    return result;
}

namespace {

// Settles once the handshake ended one way or another.
class OpenWaiter : public QObject {
    Q_OBJECT
public:
    bool settled = false;
    // Empty once settled means that the handshake succeeded.
    std::optional<QString> failure;
    void settle(std::optional<QString> error) {
        // The first outcome wins: success, a socket error, the socket's destruction and the
        // timeout may all report here.
        if (settled) {
            return;
        }
        // Both fields are set before the signal, because done() is what resumes open(), which then
        // reads them.
        settled = true;
        failure = std::move(error);
        Q_EMIT done();
    }
Q_SIGNALS:
    void done();
};

const QString kConnectFailed = QStringLiteral("connexion au récepteur impossible");
const QString kNoAnswer = QStringLiteral("le récepteur ne répond pas");

}  // namespace

struct CastChannel::Private {
    CastChannelOptions options;
    // A child of the channel, null until open() and never reset, so it also records that open()
    // was used.
    QSslSocket* socket = nullptr;
    CastFrameReader reader;
    // Set after the handshake and not cleared by close(), which is why isOpen() tests both flags.
    bool open = false;
    bool closed = false;
    Timer pingTimer;
    Timer livenessTimer;
};

CastChannel::CastChannel(CastChannelOptions options, QObject* parent)
    : QObject(parent), d(std::make_unique<Private>()) {
    d->options = std::move(options);
    if (!d->options.clock) {
        d->options.clock = std::make_shared<SystemClock>();
    }
}

CastChannel::~CastChannel() {
    d->pingTimer.cancel();
    d->livenessTimer.cancel();
    if (d->socket) {
        // Disconnected first, so that abort() can't call back into close() during destruction.
        // Unlike close(), this drops unsent data and emits no closed().
        d->socket->disconnect(this);
        d->socket->abort();
    }
}

bool CastChannel::isOpen() const {
    return d->open && !d->closed;
}

QHostAddress CastChannel::localAddress() const {
    return d->socket ? d->socket->localAddress() : QHostAddress{};
}

const QString& CastChannel::senderId() const {
    return d->options.senderId;
}

QCoro::Task<> CastChannel::open(QHostAddress address, quint16 port) {
    if (d->socket) {
        throw CastError(kConnectFailed);
    }
    QPointer<CastChannel> self(this);
    auto* socket = new QSslSocket(this);
    d->socket = socket;
    QSslConfiguration config = socket->sslConfiguration();
    config.setProtocol(QSsl::TlsV1_2OrLater);
    // A receiver presents a certificate it made itself: self-signed, short-lived
    // and rotated, chained to no authority we could check, so no Cast sender can
    // verify it. Only the peer check is off; protocol versions and ciphers keep
    // their defaults and the link is encrypted all the same.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket->setSslConfiguration(config);

    auto waiter = std::make_unique<OpenWaiter>();
    OpenWaiter* w = waiter.get();
    // The waiter is the context of these connections, so they end with it when open() returns or
    // throws.
    QObject::connect(socket, &QSslSocket::encrypted, w, [w] { w->settle(std::nullopt); });
    QObject::connect(socket, &QAbstractSocket::errorOccurred, w,
                     [w](QAbstractSocket::SocketError) { w->settle(kConnectFailed); });
    // Deleting the channel deletes its child socket, and this signal then wakes the coroutine
    // instead of leaving it suspended.
    QObject::connect(socket, &QObject::destroyed, w, [w] { w->settle(kConnectFailed); });
    Timer timeout =
        d->options.clock->singleShot(d->options.connectTimeout, [w] { w->settle(kNoAnswer); });
    socket->connectToHostEncrypted(address.toString(), port);
    // The attempt may already have failed inside the call above; done() would then be past and the
    // wait would never end.
    if (!w->settled) {
        co_await qCoro(w, &OpenWaiter::done);
    }
    // The timer's callback points at the waiter, so it is cancelled before any way out of this
    // function.
    timeout.cancel();
    // The channel may have been deleted during the wait, so this test comes before any use of d or
    // the socket.
    if (!self) {
        throw CastError(kConnectFailed);
    }
    if (w->failure) {
        qCDebug(lcCastChannel) << "handshake failed:" << socket->errorString();
        socket->disconnect(this);
        socket->abort();
        d->closed = true;
        throw CastError(*w->failure);
    }

    d->open = true;
    QObject::connect(socket, &QSslSocket::readyRead, this, [this] {
        const QByteArray bytes = d->socket->readAll();
        if (bytes.isEmpty() || d->closed) {
            return;
        }
        // Anything at all from the receiver shows it is alive.
        d->livenessTimer = d->options.clock->singleShot(d->options.livenessTimeout, [this] {
            close(QStringLiteral("le récepteur ne répond plus"));
        });
        auto result = d->reader.feed(bytes);
        QPointer<CastChannel> guard(this);
        for (const auto& message : result.messages) {
            if (message.nameSpace == QLatin1String(castns::heartbeat)) {
                if (message.json().value(QLatin1String("type")).toString() ==
                    QLatin1String("PING")) {
                    // Receivers ping from and to their own transport ids, so
                    // the answer swaps the two whatever they are.
                    const QByteArray frame = encodeCastFrame(CastChannelMessage::withJson(
                        message.destinationId, message.sourceId,
                        QString::fromLatin1(castns::heartbeat),
                        QJsonObject{{QStringLiteral("type"), QStringLiteral("PONG")}}));
                    d->socket->write(frame);
                }
                // Heartbeats stop here. A PONG needs no handling, since its arrival has already
                // restarted the liveness timer.
                continue;
            }
            if (message.destinationId != d->options.senderId &&
                message.destinationId != QLatin1String("*")) {
                continue;
            }
            Q_EMIT messageReceived(message);
            // A slot may have closed or deleted the channel. The guard is tested first because d
            // is gone with the channel.
            if (!guard || d->closed) {
                return;
            }
        }
        // Handled after the loop, so valid messages that came ahead of the bad data are still
        // delivered.
        if (result.error) {
            qCWarning(lcCastChannel) << "protocol error, dropping the connection:" << *result.error;
            close(QStringLiteral("le récepteur a envoyé des données invalides"));
        }
    });
    // A lost link can raise both this signal and errorOccurred; close() ignores whichever comes
    // second.
    QObject::connect(socket, &QAbstractSocket::disconnected, this,
                     [this] { close(QStringLiteral("la connexion au récepteur a été perdue")); });
    QObject::connect(socket, &QAbstractSocket::errorOccurred, this,
                     [this](QAbstractSocket::SocketError) {
                         close(QStringLiteral("la connexion au récepteur a été perdue"));
                     });

    d->pingTimer = d->options.clock->periodic(d->options.pingInterval, [this] {
        send(QStringLiteral("receiver-0"), QString::fromLatin1(castns::heartbeat),
             QJsonObject{{QStringLiteral("type"), QStringLiteral("PING")}});
    });
    // Armed right away, so that a receiver which completes the handshake but never sends a byte is
    // dropped too.
    d->livenessTimer = d->options.clock->singleShot(d->options.livenessTimeout, [this] {
        close(QStringLiteral("le récepteur ne répond plus"));
    });
    // Bytes that came with the end of the handshake.
    if (socket->bytesAvailable() > 0) {
        // Their readyRead may have fired before the handler was connected. Queued, so the handler
        // runs from the event loop and not inside open().
        QMetaObject::invokeMethod(socket, &QSslSocket::readyRead, Qt::QueuedConnection);
    }
}

void CastChannel::send(const QString& destination, const QString& nameSpace,
                       const QJsonObject& payload) {
    // A message sent before opening or after closing is dropped silently; callers that care check
    // isOpen().
    if (!isOpen()) {
        return;
    }
    const QByteArray frame = encodeCastFrame(
        CastChannelMessage::withJson(d->options.senderId, destination, nameSpace, payload));
    // The limit applies to the body, hence the four prefix bytes taken off; it is the same limit
    // the reader enforces.
    if (frame.size() - 4 > castMaxBodySize) {
        qCWarning(lcCastChannel) << "message too long, not sent";
        return;
    }
    d->socket->write(frame);
}

// Opens a virtual connection inside the one socket. Nothing is recorded here and no answer is
// awaited.
void CastChannel::connectTo(const QString& destination) {
    send(destination, QString::fromLatin1(castns::connection),
         QJsonObject{{QStringLiteral("type"), QStringLiteral("CONNECT")}});
}

// Ends only the virtual connection to `destination`; the socket and the other destinations stay as
// they are.
void CastChannel::closeVirtual(const QString& destination) {
    send(destination, QString::fromLatin1(castns::connection),
         QJsonObject{{QStringLiteral("type"), QStringLiteral("CLOSE")}});
}

void CastChannel::close(const QString& reason) {
    if (d->closed) {
        return;
    }
    // Set before anything else, so that a nested or repeated call returns at once and the first
    // reason is the one reported.
    d->closed = true;
    d->pingTimer.cancel();
    d->livenessTimer.cancel();
    if (d->socket) {
        d->socket->disconnect(this);
        // What was written (a last CLOSE) still goes out before the end.
        d->socket->disconnectFromHost();
    }
    // Emitted last, as a slot may delete the channel. A failed open() has thrown instead, so it
    // gives no signal.
    if (d->open) {
        Q_EMIT closed(reason);
    }
}

}  // namespace vorelune

#include "cast_channel.moc"
