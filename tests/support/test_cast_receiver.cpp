/*
 * Acts as a Cast receiver on a loopback TLS port, with a single simulated media player behind it.
 * Incoming bytes pass through the connection's frame reader to onMessage(), which settles links
 * and heartbeats itself and hands media messages to onMedia(). A LOAD fetches its URL over the
 * network, then moves the player from idle through buffering to playing, and the changes are
 * broadcast to the open connections. Sockets, replies and timers all report through signals, so
 * nothing advances unless the event loop runs.
 */
#include "support/test_cast_receiver.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <optional>

#include "support/test_certificate.h"

namespace vorelune::test {

namespace {

const QString kAppId = QStringLiteral("CC1AD845");
// Serves as both session id and transport id of the app, so media messages must name it as their
// destination.
const QString kAppSession = QStringLiteral("7e1f0c4a-test-session");
const QString kPlatformTransport = QStringLiteral("Tr@n$p0rt-0");

// One throwaway certificate per test program.
const std::optional<TestIdentity>& identity() {
    // Made on first use. A failed attempt is kept as well, so later receivers in the same program
    // would not listen either.
    static const std::optional<TestIdentity> made =
        makeTestIdentity(QStringLiteral("test-receiver"));
    return made;
}

}  // namespace

struct TestCastReceiver::Private {
    TestCastReceiver* q = nullptr;
    Options options;
    QSslServer server;
    QNetworkAccessManager network;
    struct Connection {
        // Becomes null when the socket is deleted, so code holding the Connection checks it before
        // use.
        QPointer<QSslSocket> socket;
        CastFrameReader reader;
        QSet<QString> virtualConnections;  // "source>destination"
    };
    // Shared with the lambdas connected to each socket, so a Connection taken off this list stays
    // valid while a handler is still using it.
    QList<std::shared_ptr<Connection>> connections;
    int connectionCount = 0;
    QTimer pingTimer;

    bool launchError = false;
    bool answerLoads = true;
    bool failLoads = false;
    bool silent = false;
    bool appRunning = false;

    QList<CastChannelMessage> received;
    int pongs = 0;
    // Filled together with `statuses`, one entry per finished fetch, so the same index in both
    // lists is the same request.
    QList<QUrl> fetched;
    QList<int> statuses;
    QByteArray lastBody;

    // The media player.
    qint64 nextMediaSession = 1;
    // Unset until the first LOAD. It stays set after the item finishes, fails or is stopped, so
    // the status goes on reporting that session as idle.
    std::optional<qint64> mediaSession;
    QString playerState = QStringLiteral("IDLE");
    QString idleReason;
    QJsonObject media;
    // In seconds. 0 means unknown: the position is then not capped and no end timer is started.
    double duration = 0;
    // The position in seconds at the moment `playingSince` was last restarted; position() adds the
    // time elapsed since then while playing.
    double basePosition = 0;
    QElapsedTimer playingSince;
    QTimer endTimer;
    QTimer bufferingTimer;
    // Goes up with each LOAD that is answered. Fetches and the buffering timer carry the value
    // they started with and do nothing to the player once it differs.
    int loadGeneration = 0;

    // Computed on demand, with no ticking timer. From a base of 10 s, 2500 ms into playing gives
    // 12.5; with a duration of 12 the result is capped at 12. In other states it is the base
    // alone.
    double position() const {
        double p = basePosition;
        if (playerState == QLatin1String("PLAYING") && playingSince.isValid()) {
            p += static_cast<double>(playingSince.elapsed()) / 1000.0;
        }
        return duration > 0 ? std::min(p, duration) : p;
    }

    void write(Connection& c, const QString& source, const QString& destination,
               const QString& nameSpace, const QJsonObject& payload) {
        // A silent receiver sends nothing at all, as a dead one.
        if (c.socket && !silent) {
            c.socket->write(encodeCastFrame(
                CastChannelMessage::withJson(source, destination, nameSpace, payload)));
        }
    }

    // Reaches each open TLS connection, whether or not the sender has set up a virtual connection
    // on it.
    void broadcast(const QString& source, const QString& nameSpace, const QJsonObject& payload) {
        for (const auto& c : connections) {
            write(*c, source, QStringLiteral("*"), nameSpace, payload);
        }
    }

    QJsonObject receiverStatus(qint64 requestId) const {
        QJsonObject status{
            {QStringLiteral("volume"),
             QJsonObject{{QStringLiteral("level"), 0.5}, {QStringLiteral("muted"), false}}}};
        // Before a launch the status has no "applications" entry at all, only the volume.
        if (appRunning) {
            status.insert(
                QStringLiteral("applications"),
                QJsonArray{QJsonObject{
                    {QStringLiteral("appId"), kAppId},
                    {QStringLiteral("displayName"), QStringLiteral("Default Media Receiver")},
                    {QStringLiteral("sessionId"), kAppSession},
                    {QStringLiteral("transportId"), kAppSession},
                    {QStringLiteral("namespaces"),
                     QJsonArray{QJsonObject{
                         {QStringLiteral("name"), QString::fromLatin1(castns::media)}}}}}});
        }
        return {{QStringLiteral("type"), QStringLiteral("RECEIVER_STATUS")},
                {QStringLiteral("requestId"), requestId},
                {QStringLiteral("status"), status}};
    }

    // Before the first LOAD the status list is empty. An idle player is reported in one of two
    // ways: with an idleReason when an item has ended, or, when the reason is empty, as LOADING
    // through extendedStatus. Request id 0 marks a status that answers no request.
    QJsonObject mediaStatus(qint64 requestId) const {
        QJsonArray entries;
        if (mediaSession) {
            QJsonObject entry{{QStringLiteral("mediaSessionId"), *mediaSession},
                              {QStringLiteral("playbackRate"), 1},
                              {QStringLiteral("playerState"), playerState},
                              {QStringLiteral("currentTime"), position()},
                              {QStringLiteral("supportedMediaCommands"), 15},
                              {QStringLiteral("media"), media}};
            if (playerState == QLatin1String("IDLE") && !idleReason.isEmpty()) {
                entry.insert(QStringLiteral("idleReason"), idleReason);
            }
            if (playerState == QLatin1String("IDLE") && idleReason.isEmpty()) {
                entry.insert(
                    QStringLiteral("extendedStatus"),
                    QJsonObject{{QStringLiteral("playerState"), QStringLiteral("LOADING")}});
            }
            entries.append(entry);
        }
        return {{QStringLiteral("type"), QStringLiteral("MEDIA_STATUS")},
                {QStringLiteral("requestId"), requestId},
                {QStringLiteral("status"), entries}};
    }

    void setPlayer(const QString& state, const QString& reason = {}) {
        // Must come first: position() still needs the old state and the old clock. Pausing 2.5 s
        // after playing from 10 s stores 12.5 here; changing `playerState` before this line would
        // lose those 2.5 s.
        basePosition = position();
        playerState = state;
        idleReason = reason;
        playingSince.restart();
        endTimer.stop();
        if (state == QLatin1String("PLAYING") && duration > 0) {
            // Time left in milliseconds: at 170 s of a 180 s item the timer runs for 10000 ms.
            // Starting at the very end gives 0, so the finish comes on the next pass through the
            // event loop.
            endTimer.start(static_cast<int>(std::max(0.0, (duration - basePosition) * 1000.0)));
        }
    }

    void onFinished() {
        setPlayer(QStringLiteral("IDLE"), QStringLiteral("FINISHED"));
        // setPlayer() has just stored the position reached, so the reset has to follow it for the
        // broadcast to report 0.
        basePosition = 0;
        broadcast(kAppSession, QString::fromLatin1(castns::media), mediaStatus(0));
    }

    // Gets `url` and calls `done` with true only for a 2xx answer without a network error. `done`
    // is never called for a fetch that a newer LOAD has overtaken, though its URL, status and body
    // are still recorded. When no HTTP answer came, the recorded status is 0.
    void fetch(const QUrl& url, int generation, std::function<void(bool, QByteArray)> done) {
        QNetworkRequest request(url);
        QNetworkReply* reply = network.get(request);
        QObject::connect(reply, &QNetworkReply::finished, q, [this, reply, url, generation, done] {
            reply->deleteLater();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            fetched.append(url);
            statuses.append(status);
            const QByteArray body = reply->readAll();
            lastBody = body;
            if (generation != loadGeneration) {
                return;
            }
            done(reply->error() == QNetworkReply::NoError && status >= 200 && status < 300, body);
        });
    }

    // The failure message carries the id of the LOAD it answers; the idle status with reason ERROR
    // follows as an unsolicited one.
    void loadFailed(qint64 requestId) {
        for (const auto& c : connections) {
            write(*c, kAppSession, QStringLiteral("*"), QString::fromLatin1(castns::media),
                  {{QStringLiteral("type"), QStringLiteral("LOAD_FAILED")},
                   {QStringLiteral("requestId"), requestId},
                   {QStringLiteral("detailedErrorCode"), 104}});
        }
        setPlayer(QStringLiteral("IDLE"), QStringLiteral("ERROR"));
        broadcast(kAppSession, QString::fromLatin1(castns::media), mediaStatus(0));
    }

    void loaded(qint64 requestId, int generation) {
        // Answer with the item buffering, then play it a little later.
        setPlayer(QStringLiteral("BUFFERING"));
        broadcast(kAppSession, QString::fromLatin1(castns::media), mediaStatus(requestId));
        // Removes the handler of the previous load; otherwise handlers would pile up and each
        // would run on every timeout.
        bufferingTimer.disconnect();
        QObject::connect(&bufferingTimer, &QTimer::timeout, q, [this, generation] {
            // A PAUSE or STOP received while buffering has changed the state, and a newer LOAD the
            // generation; in either case playback must not start here.
            if (generation == loadGeneration && playerState == QLatin1String("BUFFERING")) {
                setPlayer(QStringLiteral("PLAYING"));
                broadcast(kAppSession, QString::fromLatin1(castns::media), mediaStatus(0));
            }
        });
        bufferingTimer.start(static_cast<int>(options.bufferingTime.count()));
    }

    // Replaces the current item. The order of messages is: INTERRUPTED for an item still active, a
    // LOADING status under the new session id, then, once the fetches are done, either the
    // buffering status or LOAD_FAILED.
    void onLoad(const QJsonObject& payload) {
        const qint64 requestId = payload.value(QLatin1String("requestId")).toVariant().toLongLong();
        if (!answerLoads) {
            return;
        }
        // Sent before the new session id is assigned, so the interruption is reported under the
        // old one.
        if (mediaSession && playerState != QLatin1String("IDLE")) {
            setPlayer(QStringLiteral("IDLE"), QStringLiteral("INTERRUPTED"));
            broadcast(kAppSession, QString::fromLatin1(castns::media), mediaStatus(0));
        }
        const int generation = ++loadGeneration;
        media = payload.value(QLatin1String("media")).toObject();
        duration = media.value(QLatin1String("duration")).toDouble(0);
        mediaSession = nextMediaSession++;
        basePosition = payload.value(QLatin1String("currentTime")).toDouble(0);
        playerState = QStringLiteral("IDLE");
        // An empty reason is what makes mediaStatus() report LOADING, so the reason left by the
        // previous item has to go before the broadcast.
        idleReason.clear();
        broadcast(kAppSession, QString::fromLatin1(castns::media), mediaStatus(0));
        if (failLoads) {
            loadFailed(requestId);
            return;
        }
        const QUrl url(media.value(QLatin1String("contentId")).toString());
        const bool hls =
            media.value(QLatin1String("contentType")).toString().contains(QLatin1String("mpegurl"));
        // For a plain file one successful fetch is enough. For a playlist the first media entry
        // must load too, so two URLs are recorded and the last body is the segment's.
        fetch(url, generation, [this, url, hls, requestId, generation](bool ok, QByteArray body) {
            if (!ok) {
                loadFailed(requestId);
                return;
            }
            if (!hls) {
                loaded(requestId, generation);
                return;
            }
            QUrl segment;
            for (const QByteArray& line : body.split('\n')) {
                const QByteArray trimmed = line.trimmed();
                if (!trimmed.isEmpty() && !trimmed.startsWith('#')) {
                    // Relative entries are resolved against the playlist's own URL: "seg0.ts" in
                    // /hls/list.m3u8 becomes /hls/seg0.ts.
                    segment = url.resolved(QUrl(QString::fromUtf8(trimmed)));
                    break;
                }
            }
            // A default-constructed QUrl is invalid, so a playlist with no entry line fails the
            // load here.
            if (!segment.isValid()) {
                loadFailed(requestId);
                return;
            }
            fetch(segment, generation, [this, requestId, generation](bool segmentOk, QByteArray) {
                if (segmentOk) {
                    loaded(requestId, generation);
                } else {
                    loadFailed(requestId);
                }
            });
        });
    }

    // Status queries and refusals are answered to the asking sender alone; a command that changes
    // the player is broadcast with its request id. LOAD and GET_STATUS are handled before the
    // session check because they need no media session id.
    void onMedia(Connection& c, const CastChannelMessage& message, const QJsonObject& payload) {
        const QString type = payload.value(QLatin1String("type")).toString();
        const qint64 requestId = payload.value(QLatin1String("requestId")).toVariant().toLongLong();
        auto reply = [&](const QJsonObject& answer) {
            write(c, kAppSession, message.sourceId, QString::fromLatin1(castns::media), answer);
        };
        if (type == QLatin1String("LOAD")) {
            onLoad(payload);
            return;
        }
        if (type == QLatin1String("GET_STATUS")) {
            reply(mediaStatus(requestId));
            return;
        }
        const qint64 session =
            payload.value(QLatin1String("mediaSessionId")).toVariant().toLongLong();
        // Ids start at 1 and go up with each load, so after a second LOAD a command for session 1
        // is refused.
        if (!mediaSession || session != *mediaSession) {
            reply({{QStringLiteral("type"), QStringLiteral("INVALID_REQUEST")},
                   {QStringLiteral("requestId"), requestId},
                   {QStringLiteral("reason"), QStringLiteral("INVALID_MEDIA_SESSION_ID")}});
            return;
        }
        if (type == QLatin1String("PAUSE")) {
            setPlayer(QStringLiteral("PAUSED"));
        } else if (type == QLatin1String("PLAY")) {
            setPlayer(QStringLiteral("PLAYING"));
        } else if (type == QLatin1String("SEEK")) {
            const QString state = playerState;
            // The first call restarts the clock so that old playing time is not added to the new
            // position; the second sets the end timer anew. Seeking from 30 s to 170 s in a 180 s
            // item thus leaves 10 s, where the old timer still had 150 s to run.
            setPlayer(state);
            basePosition = payload.value(QLatin1String("currentTime")).toDouble();
            setPlayer(state);
        } else if (type == QLatin1String("STOP")) {
            setPlayer(QStringLiteral("IDLE"), QStringLiteral("CANCELLED"));
        } else {
            reply({{QStringLiteral("type"), QStringLiteral("INVALID_REQUEST")},
                   {QStringLiteral("requestId"), requestId},
                   {QStringLiteral("reason"), QStringLiteral("INVALID_COMMAND")}});
            return;
        }
        broadcast(kAppSession, QString::fromLatin1(castns::media), mediaStatus(requestId));
    }

    void onMessage(Connection& c, const CastChannelMessage& message) {
        // Recorded before any check, so received() also lists messages that are then ignored.
        received.append(message);
        const QJsonObject payload = message.json();
        const QString type = payload.value(QLatin1String("type")).toString();
        const qint64 requestId = payload.value(QLatin1String("requestId")).toVariant().toLongLong();
        // Links are kept per TLS connection and per pair of ids. A CONNECT to "receiver-0" does
        // not open the app's transport; the sender needs another one for that.
        const QString link = message.sourceId + QLatin1Char('>') + message.destinationId;
        if (message.nameSpace == QLatin1String(castns::connection)) {
            if (type == QLatin1String("CONNECT")) {
                c.virtualConnections.insert(link);
            } else if (type == QLatin1String("CLOSE")) {
                c.virtualConnections.remove(link);
            }
            return;
        }
        if (message.nameSpace == QLatin1String(castns::heartbeat)) {
            if (type == QLatin1String("PONG")) {
                ++pongs;
            } else if (type == QLatin1String("PING") && !silent) {
                // Heartbeats are answered without a virtual connection, with source and
                // destination swapped.
                write(c, message.destinationId, message.sourceId, message.nameSpace,
                      {{QStringLiteral("type"), QStringLiteral("PONG")}});
            }
            return;
        }
        // Like a device: nothing is heard without a virtual connection first.
        if (!c.virtualConnections.contains(link)) {
            return;
        }
        if (message.nameSpace == QLatin1String(castns::receiver) &&
            message.destinationId == QLatin1String("receiver-0")) {
            if (type == QLatin1String("GET_STATUS")) {
                write(c, QStringLiteral("receiver-0"), message.sourceId, message.nameSpace,
                      receiverStatus(requestId));
            } else if (type == QLatin1String("LAUNCH")) {
                if (launchError || payload.value(QLatin1String("appId")).toString() != kAppId) {
                    write(c, QStringLiteral("receiver-0"), message.sourceId, message.nameSpace,
                          {{QStringLiteral("type"), QStringLiteral("LAUNCH_ERROR")},
                           {QStringLiteral("requestId"), requestId},
                           {QStringLiteral("reason"), QStringLiteral("NOT_FOUND")}});
                    return;
                }
                // Stays set from here on, so later status replies list the app and media messages
                // get through. Before that, media messages are dropped without an answer.
                appRunning = true;
                write(c, QStringLiteral("receiver-0"), message.sourceId, message.nameSpace,
                      receiverStatus(requestId));
            }
            return;
        }
        if (message.nameSpace == QLatin1String(castns::media) &&
            message.destinationId == kAppSession && appRunning) {
            onMedia(c, message, payload);
        }
    }

    void onReadyRead(const std::shared_ptr<Connection>& c) {
        if (!c->socket) {
            return;
        }
        auto result = c->reader.feed(c->socket->readAll());
        for (const auto& message : result.messages) {
            onMessage(*c, message);
        }
        // Messages decoded ahead of the faulty data have been handled by now; the connection is
        // then cut.
        if (result.error) {
            c->socket->abort();
        }
    }
};

TestCastReceiver::TestCastReceiver(Options options) : d(std::make_unique<Private>()) {
    d->q = this;
    d->options = options;
    d->appRunning = options.appRunning;
    d->endTimer.setSingleShot(true);
    d->bufferingTimer.setSingleShot(true);
    QObject::connect(&d->endTimer, &QTimer::timeout, this, [this] { d->onFinished(); });
    const auto& id = identity();
    if (!id) {
        // Without a certificate the server never listens, which callers can see from
        // isListening().
        return;
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(id->certificate);
    config.setPrivateKey(id->key);
    config.setPeerVerifyMode(QSslSocket::VerifyNone);  // senders present no certificate
    d->server.setSslConfiguration(config);
    // A TLS server hands a connection over once its handshake is done, which
    // newConnection() precedes.
    QObject::connect(&d->server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        // One signal may stand for several queued connections, so the queue is emptied.
        while (auto* socket = qobject_cast<QSslSocket*>(d->server.nextPendingConnection())) {
            auto c = std::make_shared<Private::Connection>();
            c->socket = socket;
            // The server owns the sockets it hands out and would delete them with itself; from
            // here the receiver does.
            socket->setParent(this);
            d->connections.append(c);
            ++d->connectionCount;
            QObject::connect(socket, &QSslSocket::readyRead, this,
                             [this, c] { d->onReadyRead(c); });
            QObject::connect(socket, &QAbstractSocket::disconnected, this, [this, c] {
                d->connections.removeAll(c);
                if (c->socket) {
                    // Deferred because this runs inside a signal of that same socket.
                    c->socket->deleteLater();
                }
            });
            // Data that arrived before readyRead was connected may bring no further signal, so it
            // is read at once.
            if (socket->bytesAvailable() > 0) {
                d->onReadyRead(c);
            }
        }
    });
    // Port 0 lets the system pick a free port, which port() then reports.
    d->server.listen(QHostAddress::LocalHost, 0);
    // An interval of 0 turns the receiver's own pings off.
    if (options.pingInterval.count() > 0) {
        QObject::connect(&d->pingTimer, &QTimer::timeout, this, [this] {
            if (d->silent) {
                return;
            }
            for (const auto& c : d->connections) {
                d->write(*c, kPlatformTransport, kPlatformTransport,
                         QString::fromLatin1(castns::heartbeat),
                         {{QStringLiteral("type"), QStringLiteral("PING")}});
            }
        });
        d->pingTimer.start(static_cast<int>(options.pingInterval.count()));
    }
}

TestCastReceiver::~TestCastReceiver() {
    d->server.close();
    for (const auto& c : d->connections) {
        if (c->socket) {
            // abort() can emit disconnected, whose handler removes entries from the list being
            // walked here, so the handlers are cut off first.
            c->socket->disconnect(this);
            c->socket->abort();
        }
    }
}

bool TestCastReceiver::isListening() const {
    return d->server.isListening();
}

quint16 TestCastReceiver::port() const {
    return d->server.serverPort();
}

CastDevice TestCastReceiver::device() const {
    CastDevice device;
    // The id is fixed, so two receivers in one test describe devices with the same id and differ
    // by port.
    device.id = QStringLiteral("0123456789abcdef0123456789abcdef");
    device.name = QStringLiteral("Salon de test");
    device.protocol = CastProtocol::chromecast;
    device.address = QHostAddress(QHostAddress::LocalHost);
    device.port = port();
    return device;
}

void TestCastReceiver::setLaunchError(bool on) {
    d->launchError = on;
}
// Read when a LOAD arrives, as is the failLoads switch, so a load already under way is not
// affected.
void TestCastReceiver::setAnswerLoads(bool on) {
    d->answerLoads = on;
}
void TestCastReceiver::setFailLoads(bool on) {
    d->failLoads = on;
}
// Incoming messages are still recorded and acted on. Statuses that fall due in the meantime are
// lost, not queued for later.
void TestCastReceiver::setSilent(bool on) {
    d->silent = on;
}

// Writes past write(), so the bytes go out unframed and even while the receiver is silent.
void TestCastReceiver::sendRaw(const QByteArray& bytes) {
    for (const auto& c : d->connections) {
        if (c->socket) {
            c->socket->write(bytes);
        }
    }
}

void TestCastReceiver::sendMessage(const QString& source, const QString& destination,
                                   const QString& nameSpace, const QJsonObject& payload) {
    for (const auto& c : d->connections) {
        // Goes through write(), so nothing is sent while the receiver is silent.
        d->write(*c, source, destination, nameSpace, payload);
    }
}

void TestCastReceiver::dropConnections() {
    // A copy, because abort() can run the disconnected handler, which removes the connection from
    // the original list.
    const auto connections = d->connections;
    for (const auto& c : connections) {
        if (c->socket) {
            c->socket->abort();
        }
    }
}

// Ends the item as if its end timer had fired, whatever the player's state; setPlayer() stops that
// timer, so the finish is not reported a second time.
void TestCastReceiver::finishNow() {
    d->onFinished();
}

QList<CastChannelMessage> TestCastReceiver::received() const {
    return d->received;
}

// Returns the payloads in order of arrival; both the namespace and the "type" field must match
// exactly.
QList<QJsonObject> TestCastReceiver::received(const QString& nameSpace, const QString& type) const {
    QList<QJsonObject> out;
    for (const auto& message : d->received) {
        const QJsonObject payload = message.json();
        if (message.nameSpace == nameSpace &&
            payload.value(QLatin1String("type")).toString() == type) {
            out.append(payload);
        }
    }
    return out;
}

int TestCastReceiver::pongsReceived() const {
    return d->pongs;
}
// Counts accepted connections and never goes down: after a drop and a reconnect it is 2, while
// openConnections() is 1.
int TestCastReceiver::connectionCount() const {
    return d->connectionCount;
}
int TestCastReceiver::openConnections() const {
    return static_cast<int>(d->connections.size());
}
QList<QUrl> TestCastReceiver::fetchedUrls() const {
    return d->fetched;
}
QList<int> TestCastReceiver::fetchStatuses() const {
    return d->statuses;
}
QByteArray TestCastReceiver::lastFetchedBody() const {
    return d->lastBody;
}
QString TestCastReceiver::playerState() const {
    return d->playerState;
}
double TestCastReceiver::position() const {
    return d->position();
}
// A constant, available even before the app has been launched.
QString TestCastReceiver::transportId() const {
    return kAppSession;
}

}  // namespace vorelune::test
