/*
 * Drives a media player on a Cast receiver over one message channel, with a local proxy serving
 * the media. open() must succeed first: it connects, finds or launches the player, starts the
 * proxy and sets `opened`, which load() and the media commands check. Each awaited command
 * registers a PendingRequest, sends its JSON and suspends; onMessage() offers incoming payloads to
 * these requests, then applies the same payload to the session state in Private. Between reports
 * the position is extrapolated from the last known time. end() is the common way out for a lost
 * channel, a departed player, a failed open and disconnect(), and it fails whatever is still
 * waiting.
 */
#include "platform/cast/chromecast_session.h"

#include <qcoro/qcorosignal.h>

#include <QJsonArray>
#include <QLoggingCategory>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <optional>

Q_LOGGING_CATEGORY(lcCastSession, "vorelune.cast.session", QtWarningMsg)

namespace vorelune {

namespace {

using Ms = std::chrono::milliseconds;

// The Cast address of the device itself, used for status and launch requests. The media player is
// addressed by its own transportId instead.
const QString kReceiver0 = QStringLiteral("receiver-0");
const QString kLost = QStringLiteral("la connexion au récepteur a été perdue");
const QString kNoAnswer = QStringLiteral("le récepteur ne répond pas");
const QString kRefusedMedia = QStringLiteral("le récepteur a refusé le média");
const QString kRefusedCommand = QStringLiteral("le récepteur a refusé la commande");
const QString kLaunchFailed = QStringLiteral("le récepteur n'a pas pu lancer le lecteur");
const QString kClosed = QStringLiteral("la session avec le récepteur est fermée");
const QString kNoMedia = QStringLiteral("aucun média n'est chargé sur le récepteur");
const QString kProxyFailed = QStringLiteral("le serveur de médias local n'a pas pu démarrer");

QString typeOf(const QJsonObject& payload) {
    return payload.value(QLatin1String("type")).toString();
}

// A missing id reads as 0. Our own ids start at 1, so 0 can't be mistaken for an answer to one of
// our requests, and the matchers in open() and load() treat it as a broadcast.
qint64 requestIdOf(const QJsonObject& payload) {
    return payload.value(QLatin1String("requestId")).toVariant().toLongLong();
}

// Times come from the receiver: kept within a sane range before conversion.
Ms secondsToMs(double seconds) {
    // NaN, infinity, zero and negative times all become 0, because a comparison alone would let
    // NaN through to the rounding below.
    if (!std::isfinite(seconds) || seconds <= 0) {
        return Ms{0};
    }
    // The cap comes before the multiplication: 1e9 s gives 1e12 ms, well inside 64 bits, while
    // llround() has no defined result for a value out of range. 12.3456 s becomes 12346 ms.
    return Ms(std::llround(std::min(seconds, 1e9) * 1000.0));
}

double msToSeconds(Ms ms) {
    return static_cast<double>(ms.count()) / 1000.0;
}

// The receiver's application list entry of its default media player, if running.
std::optional<QJsonObject> mediaApp(const QJsonObject& receiverStatus) {
    // Absent keys turn into an empty object or array, so a status without applications falls
    // through the loop to nullopt instead of failing.
    const QJsonArray apps = receiverStatus.value(QLatin1String("status"))
                                .toObject()
                                .value(QLatin1String("applications"))
                                .toArray();
    for (const auto& app : apps) {
        const QJsonObject object = app.toObject();
        // A player listed without a transportId doesn't count, since nothing could be sent to it.
        // During a launch this keeps open() waiting for a later status that has one.
        if (object.value(QLatin1String("appId")).toString() ==
                QLatin1String(ChromecastSession::mediaReceiverAppId) &&
            !object.value(QLatin1String("transportId")).toString().isEmpty()) {
            return object;
        }
    }
    return std::nullopt;
}

// Tells whether the application we joined is still listed. A status with no applications gives
// false, which onMessage() takes as the end of an open session.
bool holdsSession(const QJsonObject& receiverStatus, const QString& sessionId) {
    const QJsonArray apps = receiverStatus.value(QLatin1String("status"))
                                .toObject()
                                .value(QLatin1String("applications"))
                                .toArray();
    return std::any_of(apps.begin(), apps.end(), [&](const QJsonValue& app) {
        return app.toObject().value(QLatin1String("sessionId")).toString() == sessionId;
    });
}

// The media type of a plain file, told by its name; the receiver sniffs the
// bytes as well.
QString fileContentType(const QUrl& url) {
    // Lower case lets "Song.MP3" match ".mp3", and path() leaves the query out, so "a.flac?x=1"
    // still ends in ".flac".
    const QString path = url.path().toLower();
    static const QList<QPair<QString, QString>> types = {
        {QStringLiteral(".mp3"), QStringLiteral("audio/mpeg")},
        {QStringLiteral(".flac"), QStringLiteral("audio/flac")},
        {QStringLiteral(".ogg"), QStringLiteral("audio/ogg")},
        {QStringLiteral(".opus"), QStringLiteral("audio/ogg")},
        {QStringLiteral(".wav"), QStringLiteral("audio/wav")},
        {QStringLiteral(".aac"), QStringLiteral("audio/aac")},
        {QStringLiteral(".webm"), QStringLiteral("audio/webm")},
    };
    for (const auto& [suffix, type] : types) {
        if (path.endsWith(suffix)) {
            return type;
        }
    }
    // Names with another suffix, or none, are announced as MP4 audio; load() relies on getting a
    // type for each plain file.
    return QStringLiteral("audio/mp4");
}

// A matcher's answer for one message: `pass` keeps the request waiting, `accept` completes it with
// that payload, and `reject` fails it with its rejectText.
enum class Verdict { pass, accept, reject };

// A request waiting for its answer: every incoming message is offered to
// `match` until it accepts or rejects; the channel closing, the session going
// away or the time-out settle it too.
class PendingRequest : public QObject {
    Q_OBJECT
public:
    // Called for each non-empty message until the request settles. It may have side effects: the
    // matcher of load() records the new media session in Private.
    std::function<Verdict(const CastChannelMessage&, const QJsonObject&)> match;
    QString rejectText;
    bool settled = false;
    // Set by the session's destructor. It tells replyOf() that the registry it was given no longer
    // exists.
    bool sessionGone = false;
    // Empty after success. A rejection fills both this and `reply`, so the outcome has to be
    // judged by this field.
    std::optional<QString> failure;
    QJsonObject reply;
    Timer timeout;

    // The first outcome wins; a time-out, a late answer or a closing channel that comes second is
    // ignored. As done() is queued, a request settled before its caller reaches co_await still
    // wakes it, which a directly emitted signal would not.
    void settle(std::optional<QString> error, QJsonObject answer = {}) {
        if (settled) {
            return;
        }
        settled = true;
        timeout.cancel();
        failure = std::move(error);
        reply = std::move(answer);
        // Resumed from the event loop, never from inside the message dispatch.
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT done(); }, Qt::QueuedConnection);
    }
Q_SIGNALS:
    void done();
};

}  // namespace

// The state shared by the coroutines, the channel's handlers and the timers. It dies with the
// session, so a coroutine must check its QPointer to the session after each wait before reading it
// again.
struct ChromecastSession::Private {
    ChromecastSession* q = nullptr;
    std::shared_ptr<CastMediaTransformer> transformer;
    ProxyFactory proxyFactory;
    ChromecastSessionOptions options;
    std::shared_ptr<Clock> clock;

    // A child of the session, hence the raw pointer. Being non-null also marks that open() has
    // been called.
    CastChannel* channel = nullptr;
    std::unique_ptr<LocalMediaProxy> proxy;
    // Weak entries: the waiting coroutine owns the request, and replyOf() takes the entry out once
    // it resumes. Settled or null entries can therefore be met here for a while.
    QList<QPointer<PendingRequest>> pending;
    qint64 nextRequestId = 1;

    CastSessionState state = CastSessionState::connecting;
    bool opened = false;
    // Final once set. `opened` stays true after the end, so a usable session is one with `opened`
    // set and `ended` clear.
    bool ended = false;
    // Identifies the running application in receiver statuses and in LOAD, while transportId is
    // the address its messages go to and come from.
    QString appSessionId;
    QString transportId;

    // The media item.
    std::optional<qint64> mediaSessionId;
    qint64 loadRequestId = 0;  // the load under way, 0 when none
    quint64 loads = 0;         // loads started so far
    // Lets an IDLE status without the FINISHED reason count as an end. The next load() clears it.
    bool stopRequested = false;
    std::optional<Ms> duration;
    double t0 = 0;  // seconds, as last reported or sought
    qint64 m0 = 0;  // clock time of t0
    double rate = 1.0;
    Timer positionTimer;
    Timer pollTimer;

    qint64 newRequestId() { return nextRequestId++; }

    // The one place that starts the two timers, which run while the state is `playing`. The signal
    // goes out last, so a listener already sees the new state and the timers to match; a repeated
    // state is not reported.
    void setState(CastSessionState next) {
        if (state == next) {
            return;
        }
        state = next;
        const bool playing = next == CastSessionState::playing;
        if (playing && !positionTimer.isActive()) {
            positionTimer = clock->periodic(options.positionInterval, [this] { reportPosition(); });
            pollTimer = clock->periodic(options.statusPollInterval, [this] { pollStatus(); });
        } else if (!playing) {
            positionTimer.cancel();
            pollTimer.cancel();
        }
        Q_EMIT q->stateChanged(next);
    }

    // Adds the time played since the last anchor. With t0 = 30, m0 = 1000, a clock at 3500 and
    // rate 1.0 the result is 30 + 2.5 = 32.5 s, or 32500 ms; a duration of 32000 ms would hold it
    // there. In other states t0 stands still.
    Ms estimatedPosition() const {
        double seconds = t0;
        if (state == CastSessionState::playing) {
            seconds += static_cast<double>(clock->nowMs() - m0) / 1000.0 * rate;
        }
        Ms position = secondsToMs(std::max(seconds, 0.0));
        if (duration && position > *duration) {
            position = *duration;
        }
        return position;
    }

    void reportPosition() { Q_EMIT q->positionChanged(estimatedPosition()); }

    // Registers no PendingRequest: the answer arrives as an ordinary MEDIA_STATUS and goes through
    // applyMediaStatus(), which re-anchors the estimate. A lost answer costs nothing but one
    // correction.
    void pollStatus() {
        if (!mediaSessionId) {
            return;
        }
        channel->send(transportId, QString::fromLatin1(castns::media),
                      QJsonObject{{QStringLiteral("type"), QStringLiteral("GET_STATUS")},
                                  {QStringLiteral("mediaSessionId"), *mediaSessionId},
                                  {QStringLiteral("requestId"), newRequestId()}});
    }

    void onMessage(const CastChannelMessage& message) {
        const QJsonObject payload = message.json();
        // An empty object has no type or request id to go by, so it reaches neither the matchers
        // nor the session state.
        if (payload.isEmpty()) {
            return;
        }
        // Offer it to the waiting requests first: a load learns its media
        // session before the status is applied.
        const auto waiting = pending;
        // Null entries are requests whose coroutine has gone, and settled ones are waiting for
        // their coroutine to resume. Neither may be matched again.
        for (const auto& request : waiting) {
            if (!request || request->settled) {
                continue;
            }
            switch (request->match(message, payload)) {
                case Verdict::pass:
                    break;
                case Verdict::accept:
                    // Accepting doesn't consume the message: it goes on to the dispatch below, so
                    // the status that answers PAUSE also changes the state, before the waiting
                    // coroutine resumes.
                    request->settle(std::nullopt, payload);
                    break;
                case Verdict::reject:
                    request->settle(request->rejectText, payload);
                    break;
            }
        }
        // After the end no message may change the state or send signals, or listeners would hear
        // from a session already reported as disconnected.
        if (ended) {
            return;
        }
        const QString type = typeOf(payload);
        if (message.nameSpace == QLatin1String(castns::connection)) {
            // The check for an empty transportId covers the time before open() has found the
            // player. A CLOSE from another source doesn't end the session.
            if (type == QLatin1String("CLOSE") && !transportId.isEmpty() &&
                message.sourceId == transportId) {
                end();
            }
        } else if (message.nameSpace == QLatin1String(castns::receiver)) {
            // Before `opened` is set, a status without our application is normal, as the player
            // may still be starting. Afterwards it means that the application was stopped or
            // replaced.
            if (type == QLatin1String("RECEIVER_STATUS") && opened &&
                !holdsSession(payload, appSessionId)) {
                end();
            }
        } else if (message.nameSpace == QLatin1String(castns::media)) {
            if (type == QLatin1String("MEDIA_STATUS") && message.sourceId == transportId) {
                applyMediaStatus(payload);
            }
        }
    }

    void applyMediaStatus(const QJsonObject& payload) {
        // Empty from the start of a load until the receiver names the new item, so late statuses
        // of the replaced one stop here.
        if (!mediaSessionId) {
            return;
        }
        const QJsonArray entries = payload.value(QLatin1String("status")).toArray();
        for (const auto& value : entries) {
            const QJsonObject entry = value.toObject();
            // A late report of an earlier item (or another sender's) is not ours.
            if (entry.value(QLatin1String("mediaSessionId")).toVariant().toLongLong() !=
                *mediaSessionId) {
                continue;
            }
            const QJsonValue mediaDuration =
                entry.value(QLatin1String("media")).toObject().value(QLatin1String("duration"));
            // A missing or zero duration keeps the one already known, such as that given to
            // load().
            if (mediaDuration.isDouble() && mediaDuration.toDouble() > 0) {
                const Ms reported = secondsToMs(mediaDuration.toDouble());
                // Compared after rounding to milliseconds, so the repeated statuses of regular
                // polling don't announce the same duration again. An unset duration differs from
                // every reported one.
                if (duration != reported) {
                    duration = reported;
                    Q_EMIT q->durationChanged(reported);
                }
            }
            if (entry.contains(QLatin1String("playbackRate"))) {
                const double reported = entry.value(QLatin1String("playbackRate")).toDouble(1.0);
                // A rate outside 0 to 16 falls back to 1.0, so a bad report can't make the
                // estimate run backwards or race ahead. 0 is allowed and freezes it.
                rate = reported >= 0 && reported <= 16 ? reported : 1.0;
            }
            const bool hasTime = entry.value(QLatin1String("currentTime")).isDouble();
            if (hasTime) {
                // t0 and m0 must change together: the estimate adds the time elapsed since m0 to
                // t0.
                t0 = entry.value(QLatin1String("currentTime")).toDouble();
                m0 = clock->nowMs();
            }
            if (loadRequestId != 0) {
                continue;  // the state stays "loading" until the load settles
            }
            const QString playerState = entry.value(QLatin1String("playerState")).toString();
            if (playerState == QLatin1String("PLAYING")) {
                setState(CastSessionState::playing);
            } else if (playerState == QLatin1String("BUFFERING")) {
                setState(CastSessionState::buffering);
            } else if (playerState == QLatin1String("PAUSED")) {
                setState(CastSessionState::paused);
            } else if (playerState == QLatin1String("IDLE")) {
                // Only an item that played to its end, or our own stop, is an
                // end: the listener moves on to the next item on idle.
                const QString reason = entry.value(QLatin1String("idleReason")).toString();
                // Other idle reasons leave the state as it was unless stop() asked for the end.
                if (reason == QLatin1String("FINISHED") || stopRequested) {
                    if (reason == QLatin1String("FINISHED") && duration) {
                        // Places the position at the very end of the item, whatever currentTime
                        // this status carried, so the report below shows it complete.
                        t0 = msToSeconds(*duration);
                    }
                    setState(CastSessionState::idle);
                }
            }
            // Comes after the state change because estimatedPosition() depends on the state;
            // listeners thus hear of the new state before the position.
            if (hasTime) {
                reportPosition();
            }
        }
    }

    // The session is over: reported once, the proxy stops, waiting requests fail.
    void end() {
        if (ended) {
            return;
        }
        // Set before anything below can call back: if closing the channel emits closed(), its
        // handler calls end() again and must find the work done.
        ended = true;
        positionTimer.cancel();
        pollTimer.cancel();
        if (proxy) {
            proxy->close();
        }
        const auto waiting = pending;
        for (const auto& request : waiting) {
            if (request) {
                // Only marks the request. Its coroutine resumes later from the event loop, finds
                // `ended` set and leaves the state alone.
                request->settle(kLost);
            }
        }
        if (channel) {
            channel->close();
        }
        // A session that failed to open reports through the exception from open(), not by a state
        // change.
        if (opened) {
            state = CastSessionState::disconnected;
            Q_EMIT q->stateChanged(CastSessionState::disconnected);
        }
    }
};

ChromecastSession::ChromecastSession(std::shared_ptr<CastMediaTransformer> transformer,
                                     ProxyFactory proxyFactory, ChromecastSessionOptions options,
                                     QObject* parent)
    : CastSession(parent), d(std::make_unique<Private>()) {
    d->q = this;
    d->transformer = std::move(transformer);
    d->proxyFactory = std::move(proxyFactory);
    d->options = std::move(options);
    // The session and its channel share one clock, so a clock supplied in the options governs the
    // request time-outs, the polling and the position estimate alike.
    if (!d->options.channel.clock) {
        d->options.channel.clock = std::make_shared<SystemClock>();
    }
    d->clock = d->options.channel.clock;
}

// Unlike end(), emits no state change. Coroutines still waiting outlive the session, as they own
// their requests; sessionGone makes them fail with CastError without touching the freed registry.
ChromecastSession::~ChromecastSession() {
    d->positionTimer.cancel();
    d->pollTimer.cancel();
    if (d->proxy) {
        d->proxy->close();
    }
    for (const auto& request : d->pending) {
        if (request) {
            request->sessionGone = true;
            request->settle(kLost);
        }
    }
    if (d->channel) {
        // The channel's handlers read `d`, which is freed before the QObject base is torn down, so
        // they are cut off first.
        d->channel->disconnect(this);
    }
}

namespace {

using Matcher = std::function<Verdict(const CastChannelMessage&, const QJsonObject&)>;

// Registers a request that waits for the answer `match` recognises. The caller
// sends it, waits for done() and takes the outcome with replyOf(). (No
// coroutine here: GCC 12 mishandles lambdas passed by value into one.)
std::unique_ptr<PendingRequest> expectReply(QList<QPointer<PendingRequest>>& registry, Clock& clock,
                                            Ms timeout, const QString& rejectText, Matcher match) {
    // The caller owns the request and must keep it until done(); the registry and the time-out
    // hold plain references to it.
    auto request = std::make_unique<PendingRequest>();
    PendingRequest* r = request.get();
    r->match = std::move(match);
    r->rejectText = rejectText;
    r->timeout = clock.singleShot(timeout, [r] { r->settle(kNoAnswer); });
    // Registered before the caller sends, so there is no gap in which the answer could arrive
    // unmatched.
    registry.append(QPointer<PendingRequest>(r));
    return request;
}

// The answer of a settled request; throws CastError on rejection, time-out or loss.
QJsonObject replyOf(const QPointer<ChromecastSession>& self, PendingRequest& request,
                    QList<QPointer<PendingRequest>>* registry) {
    // Has to come first: `registry` points into the session's Private and dangles once the session
    // is gone.
    if (!self || request.sessionGone) {
        throw CastError(kLost);
    }
    registry->removeAll(QPointer<PendingRequest>(&request));
    if (request.failure) {
        throw CastError(*request.failure);
    }
    return request.reply;
}

}  // namespace

QCoro::Task<> ChromecastSession::open(QHostAddress address, quint16 port) {
    // A session opens once. After a failed or ended attempt the channel is still set, so a new
    // session is needed.
    if (d->channel) {
        throw CastError(kClosed);
    }
    // The session may be destroyed during a wait, and `this` can't tell. The QPointer turns null
    // and is tested before each use of `d` after a co_await.
    QPointer<ChromecastSession> self(this);
    d->channel = new CastChannel(d->options.channel, this);
    QObject::connect(d->channel, &CastChannel::messageReceived, this,
                     [this](const CastChannelMessage& message) { d->onMessage(message); });
    QObject::connect(d->channel, &CastChannel::closed, this, [this](const QString& reason) {
        qCDebug(lcCastSession) << "channel closed:" << reason;
        d->end();
    });
    try {
        co_await d->channel->open(address, port);
        if (!self) {
            throw CastError(kLost);
        }
        // The channel may have closed between its opening and this resumption, in which case end()
        // has already run.
        if (d->ended) {
            throw CastError(kLost);
        }
        // The receiver answers platform requests over a virtual connection, so this precedes
        // GET_STATUS.
        d->channel->connectTo(kReceiver0);

        const qint64 statusId = d->newRequestId();
        auto* registry = &d->pending;
        auto statusRequest = expectReply(
            d->pending, *d->clock, d->options.requestTimeout, kNoAnswer,
            [statusId](const CastChannelMessage& message, const QJsonObject& payload) {
                if (message.nameSpace != QLatin1String(castns::receiver) ||
                    requestIdOf(payload) != statusId) {
                    return Verdict::pass;
                }
                // Any other type that carries our request id is taken as a refusal.
                return typeOf(payload) == QLatin1String("RECEIVER_STATUS") ? Verdict::accept
                                                                           : Verdict::reject;
            });
        d->channel->send(kReceiver0, QString::fromLatin1(castns::receiver),
                         QJsonObject{{QStringLiteral("type"), QStringLiteral("GET_STATUS")},
                                     {QStringLiteral("requestId"), statusId}});
        co_await qCoro(statusRequest.get(), &PendingRequest::done);
        const QJsonObject status = replyOf(self, *statusRequest, registry);
        std::optional<QJsonObject> app = mediaApp(status);
        // A player that is already running is joined, not started afresh.
        if (!app) {
            const qint64 launchId = d->newRequestId();
            auto launchRequest = expectReply(
                d->pending, *d->clock, d->options.launchTimeout, kLaunchFailed,
                [launchId](const CastChannelMessage& message, const QJsonObject& payload) {
                    if (message.nameSpace != QLatin1String(castns::receiver)) {
                        return Verdict::pass;
                    }
                    const QString type = typeOf(payload);
                    const qint64 id = requestIdOf(payload);
                    // The status naming the player may come as our answer or
                    // as a broadcast.
                    if (type == QLatin1String("RECEIVER_STATUS") && (id == launchId || id == 0)) {
                        // A status without a usable player keeps the request waiting, until a
                        // later one names it or launchTimeout runs out.
                        return mediaApp(payload) ? Verdict::accept : Verdict::pass;
                    }
                    if (id == launchId && (type == QLatin1String("LAUNCH_ERROR") ||
                                           type == QLatin1String("INVALID_REQUEST"))) {
                        return Verdict::reject;
                    }
                    return Verdict::pass;
                });
            d->channel->send(
                kReceiver0, QString::fromLatin1(castns::receiver),
                QJsonObject{{QStringLiteral("type"), QStringLiteral("LAUNCH")},
                            {QStringLiteral("appId"), QLatin1String(mediaReceiverAppId)},
                            {QStringLiteral("requestId"), launchId}});
            co_await qCoro(launchRequest.get(), &PendingRequest::done);
            const QJsonObject launched = replyOf(self, *launchRequest, registry);
            // Can't be empty: the matcher accepted this very payload because mediaApp() found the
            // player in it.
            app = mediaApp(launched);
        }
        d->appSessionId = app->value(QLatin1String("sessionId")).toString();
        d->transportId = app->value(QLatin1String("transportId")).toString();
        // Without its own virtual connection the player ignores what we send it.
        d->channel->connectTo(d->transportId);

        // An empty factory gives no proxy and ends in the same error as a proxy that can't listen.
        d->proxy = d->proxyFactory ? d->proxyFactory() : nullptr;
        // The receiver fetches from the address it reached us by, never a guess.
        if (!d->proxy || !d->proxy->listen(d->channel->localAddress())) {
            throw CastError(kProxyFailed);
        }
        // Set before the state is announced, so a listener may call load() straight from the
        // `connected` signal.
        d->opened = true;
        d->setState(CastSessionState::connected);
    } catch (const CastError&) {
        // Closes the proxy and the channel after a failed step. If the session itself is gone
        // there is nothing left to clean up, and `d` must not be read.
        if (self) {
            d->end();
        }
        throw;
    }
}

QCoro::Task<std::shared_ptr<ChromecastSession>> ChromecastSession::connect(
    CastDevice device, std::shared_ptr<CastMediaTransformer> transformer, ProxyFactory proxyFactory,
    ChromecastSessionOptions options) {
    // The coroutine's own reference keeps the session alive while it opens; if open() throws, that
    // reference is dropped and the session with it.
    auto session = std::make_shared<ChromecastSession>(std::move(transformer),
                                                       std::move(proxyFactory), std::move(options));
    co_await session->open(device.address, static_cast<quint16>(device.port));
    co_return session;
}

CastSessionState ChromecastSession::state() const {
    return d->state;
}

QString ChromecastSession::transportId() const {
    return d->transportId;
}

QCoro::Task<> ChromecastSession::load(CastMedia media) {
    if (!d->opened || d->ended) {
        throw CastError(kClosed);
    }
    QPointer<ChromecastSession> self(this);
    // The item this one replaces is served no more (a transfer under way ends
    // on its own): the proxy holds what the receiver may fetch now, no more.
    ++d->loads;
    d->proxy->forgetRegistrations();
    // Follows forgetRegistrations(), since the transformer works with the proxy: in the reverse
    // order, whatever it registered for this item would be forgotten at once.
    const CastMedia sent = d->transformer ? d->transformer->transform(media, *d->proxy) : media;

    const qint64 loadId = d->newRequestId();
    // Kept for the matcher, which has to tell broadcasts about the old item from the first one
    // about the new.
    const std::optional<qint64> previous = d->mediaSessionId;
    d->mediaSessionId.reset();
    // Overwriting the id also disowns an earlier load still waiting: its matcher and its failure
    // path compare with this field and then leave the newer state alone.
    d->loadRequestId = loadId;
    d->stopRequested = false;
    d->duration = sent.duration;
    d->t0 = sent.startPosition ? msToSeconds(*sent.startPosition) : 0.0;
    d->m0 = d->clock->nowMs();
    // Everything a listener may read, such as the position, is already reset at this point.
    // Leaving `playing` also stops both timers.
    d->setState(CastSessionState::loading);
    if (sent.duration) {
        Q_EMIT durationChanged(*sent.duration);
    }

    QJsonObject metadata{{QStringLiteral("metadataType"), 3},
                         {QStringLiteral("title"), sent.title}};
    if (sent.artworkUrl) {
        metadata.insert(
            QStringLiteral("images"),
            QJsonArray{QJsonObject{{QStringLiteral("url"), sent.artworkUrl->toString()}}});
    }
    // Fully encoded, so a space in a path travels as %20. The same address is given as contentId
    // and contentUrl.
    const QString url = sent.url.toString(QUrl::FullyEncoded);
    QJsonObject mediaObject{
        {QStringLiteral("contentId"), url},
        {QStringLiteral("contentUrl"), url},
        {QStringLiteral("contentType"), sent.contentType == CastContentType::hls
                                            ? QStringLiteral("application/vnd.apple.mpegurl")
                                            : fileContentType(sent.url)},
        {QStringLiteral("streamType"), QStringLiteral("BUFFERED")},
        {QStringLiteral("metadata"), metadata},
    };
    // Left out when unknown; applyMediaStatus() fills it in from the receiver's report.
    if (sent.duration) {
        mediaObject.insert(QStringLiteral("duration"), msToSeconds(*sent.duration));
    }
    const QJsonObject request{
        {QStringLiteral("type"), QStringLiteral("LOAD")}, {QStringLiteral("requestId"), loadId},
        {QStringLiteral("sessionId"), d->appSessionId},   {QStringLiteral("autoplay"), true},
        {QStringLiteral("currentTime"), d->t0},           {QStringLiteral("media"), mediaObject},
    };

    const QString transport = d->transportId;
    // The matcher may use this raw pointer because it runs from onMessage(), a member of that same
    // Private.
    auto* state = d.get();
    // The answer names the new media session; later reports use only that.
    std::optional<qint64> named;
    // `mutable` lets the matcher keep its own copy of `named` from one message to the next. The
    // local variable above stays empty.
    auto match = [state, loadId, previous, transport, named](const CastChannelMessage& message,
                                                             const QJsonObject& payload) mutable {
        if (message.nameSpace != QLatin1String(castns::media) || message.sourceId != transport) {
            return Verdict::pass;
        }
        const QString type = typeOf(payload);
        const qint64 id = requestIdOf(payload);
        if (type == QLatin1String("LOAD_FAILED") || type == QLatin1String("LOAD_CANCELLED") ||
            type == QLatin1String("INVALID_REQUEST") ||
            type == QLatin1String("INVALID_PLAYER_STATE")) {
            // An error bearing another id belongs to a different request, perhaps an earlier load,
            // and must not fail this one.
            return id == loadId ? Verdict::reject : Verdict::pass;
        }
        if (type == QLatin1String("ERROR")) {
            // ERROR also counts without a request id, since it may come as a broadcast.
            return id == loadId || id == 0 ? Verdict::reject : Verdict::pass;
        }
        if (type != QLatin1String("MEDIA_STATUS")) {
            return Verdict::pass;
        }
        for (const auto& value : payload.value(QLatin1String("status")).toArray()) {
            const QJsonObject entry = value.toObject();
            const QJsonValue sessionValue = entry.value(QLatin1String("mediaSessionId"));
            if (!sessionValue.isDouble()) {
                continue;
            }
            const qint64 session = sessionValue.toVariant().toLongLong();
            if (id == loadId) {
                named = session;
            }
            // With loadId 7 and previous session 4, a broadcast for session 4 is skipped and one
            // for session 5 is ours. If answer 7 has named session 5, broadcasts for others, say
            // 6, are skipped from then on.
            const bool ours = id == loadId || (named ? session == *named : session != previous);
            if (!ours) {
                continue;
            }
            if (entry.value(QLatin1String("playerState")).toString() == QLatin1String("IDLE")) {
                if (entry.value(QLatin1String("idleReason")).toString() == QLatin1String("ERROR")) {
                    return Verdict::reject;
                }
                continue;  // still loading
            }
            // Runs before onMessage() applies this same status, so the player state in it already
            // counts for the new item. If a newer load has taken over, this request still
            // completes but records nothing.
            if (state->loadRequestId == loadId) {
                state->mediaSessionId = session;
                state->loadRequestId = 0;
            }
            return Verdict::accept;
        }
        return Verdict::pass;
    };

    auto* registry = &d->pending;
    auto pending =
        expectReply(d->pending, *d->clock, d->options.loadTimeout, kRefusedMedia, std::move(match));
    d->channel->send(d->transportId, QString::fromLatin1(castns::media), request);
    co_await qCoro(pending.get(), &PendingRequest::done);
    try {
        // The reply isn't needed, as the matcher has stored the media session; the call is there
        // to unregister the request and to throw on failure.
        replyOf(self, *pending, registry);
    } catch (const CastError&) {
        // A newer load took over: the session's state is its business.
        if (self && !d->ended && d->loadRequestId == loadId) {
            d->loadRequestId = 0;
            // The session itself survives a refused item. With no media session set, play() and
            // the like throw until another load succeeds.
            d->setState(CastSessionState::connected);
        }
        throw;
    }
}

namespace {

// A command on the media item, answered by a status with its request id.
std::function<Verdict(const CastChannelMessage&, const QJsonObject&)> commandMatch(
    QString transport, qint64 id) {
    return [transport, id](const CastChannelMessage& message, const QJsonObject& payload) {
        if (message.nameSpace != QLatin1String(castns::media) || message.sourceId != transport ||
            requestIdOf(payload) != id) {
            return Verdict::pass;
        }
        // Only a media status is a success; another type with the same id means that the receiver
        // turned the command down.
        return typeOf(payload) == QLatin1String("MEDIA_STATUS") ? Verdict::accept : Verdict::reject;
    };
}

}  // namespace

void ChromecastSession::requireMedia() const {
    if (!d->opened || d->ended) {
        throw CastError(kClosed);
    }
    if (!d->mediaSessionId) {
        throw CastError(kNoMedia);
    }
}

QCoro::Task<> ChromecastSession::sendMediaCommand(QString type, QJsonObject fields) {
    // Also guarantees that mediaSessionId has a value when it is read below. As this is a
    // coroutine, the exception reaches the caller on awaiting the task.
    requireMedia();
    const qint64 id = d->newRequestId();
    // Inserted after the caller's fields, so these three keys replace entries of the same name.
    fields.insert(QStringLiteral("type"), type);
    fields.insert(QStringLiteral("mediaSessionId"), *d->mediaSessionId);
    fields.insert(QStringLiteral("requestId"), id);
    QPointer<ChromecastSession> self(this);
    auto* registry = &d->pending;
    auto pending = expectReply(d->pending, *d->clock, d->options.requestTimeout, kRefusedCommand,
                               commandMatch(d->transportId, id));
    d->channel->send(d->transportId, QString::fromLatin1(castns::media), fields);
    co_await qCoro(pending.get(), &PendingRequest::done);
    // The reply can be dropped: onMessage() applied it to the state when it arrived, so after
    // pause() the reported player state is already in place.
    replyOf(self, *pending, registry);
}

QCoro::Task<> ChromecastSession::play() {
    co_await sendMediaCommand(QStringLiteral("PLAY"), QJsonObject());
}

QCoro::Task<> ChromecastSession::pause() {
    co_await sendMediaCommand(QStringLiteral("PAUSE"), QJsonObject());
}

QCoro::Task<> ChromecastSession::seek(Ms position) {
    // Checked here as well as in sendMediaCommand(), so a seek without an item throws before the
    // position is moved.
    requireMedia();
    // The target is the position from now on, until the receiver says otherwise.
    d->t0 = msToSeconds(std::max(position, Ms{0}));
    // Without a new clock anchor the time since the last report would be added to the target: 5 s
    // into playback at normal speed, a seek to 60 s would show 65 s.
    d->m0 = d->clock->nowMs();
    // Reported at once, since no position timer runs while paused.
    d->reportPosition();
    QJsonObject fields;
    fields.insert(QStringLiteral("currentTime"), msToSeconds(position));
    co_await sendMediaCommand(QStringLiteral("SEEK"), std::move(fields));
}

QCoro::Task<> ChromecastSession::stop() {
    if (!d->opened || d->ended) {
        throw CastError(kClosed);
    }
    if (!d->mediaSessionId) {
        co_return;  // nothing plays
    }
    // Set before sending, because the IDLE status that answers STOP is applied before this
    // coroutine resumes.
    d->stopRequested = true;
    QPointer<ChromecastSession> self(this);
    // Compared after the wait. If it was 3 and a load made it 4 meanwhile, the proxy holds the new
    // item's registrations, and clearing them would cut off its playback.
    const quint64 loads = d->loads;
    co_await sendMediaCommand(QStringLiteral("STOP"), QJsonObject());
    // The stopped item is not fetched again, unless a load came meanwhile.
    if (self && !d->ended && d->loads == loads) {
        d->proxy->forgetRegistrations();
    }
}

QCoro::Task<> ChromecastSession::disconnect() {
    if (d->ended) {
        co_return;
    }
    // The virtual connections are closed while the channel can still send, the player's before the
    // device's. No stop is sent, neither for the item nor for the player.
    if (d->channel && d->channel->isOpen()) {
        // Empty when disconnect() comes before open() has found the player.
        if (!d->transportId.isEmpty()) {
            d->channel->closeVirtual(d->transportId);
        }
        d->channel->closeVirtual(kReceiver0);
    }
    // Does the rest, including failing with CastError the commands that still wait for an answer.
    d->end();
}

}  // namespace vorelune

#include "chromecast_session.moc"
