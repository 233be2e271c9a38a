#include "core/http/http_exchange.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <optional>

#include "core/http/http_failure.h"
#include "core/http/http_log.h"
#include "core/http/network_error.h"
#include "core/http/redirect_policy.h"
#include "core/http/reply_owner.h"
#include "core/utils/clock.h"
#include "core/utils/url_origin.h"

namespace vorelune {

namespace {

using Ms = std::chrono::milliseconds;

// How far Qt's network thread may read ahead of what the exchange has taken.
// Without a bound it reads on while the event loop is busy: a download would
// sit in memory while its chunks are written out, and an answer past its cap
// would pile up before it is counted. A streamed body's consumer sets the
// pace; a buffered body is counted against its cap as it is taken, and a
// smaller read-ahead slows a large answer down (a 36 MB track list took
// three times as long with 1 MB).
constexpr qint64 kStreamReadBufferBytes = 1024 * 1024;
constexpr qint64 kBufferedReadBufferBytes = 4 * 1024 * 1024;

// Non-empty values of repeated fields are joined as HTTP allows.
void applyHeaders(QNetworkRequest& request, const HttpHeaders& headers) {
    QList<QByteArray> seen;
    for (const auto& [name, value] : headers.fields()) {
        const QByteArray key = name.toLower();
        if (seen.contains(key)) {
            request.setRawHeader(name, request.rawHeader(name) + ", " + value);
        } else {
            seen.append(key);
            request.setRawHeader(name, value);
        }
    }
}

HttpHeaders headersOf(const QNetworkReply& reply) {
    HttpHeaders headers;
    for (const auto& [name, value] : reply.rawHeaderPairs()) {
        headers.add(name, value);
    }
    return headers;
}

int statusOf(const QNetworkReply& reply) {
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// The state of one exchange, shared with the reply's signal handlers. It
// lives in the coroutine frame of runExchange, which disconnects every
// handler before it goes away.
struct Exchange {
    enum class Phase {
        Queued,      // in Qt's queue, no socket connecting for it yet
        Connecting,  // a socket is connecting for it
        Sending,     // connected, the body going out
        Waiting,     // the request is out: only the server's silence counts
    };
    enum class BodyMode { Undecided, Discard, Buffer, Stream };

    Clock* clock = nullptr;
    LiveExchanges* live = nullptr;
    QUrl url;
    QPointer<QNetworkReply> reply;
    RequestOptions* options = nullptr;
    Ms connectTimeout{0};
    Ms sendTimeout{0};
    Ms receiveTimeout{0};
    bool hasBody = false;
    bool followRedirects = true;
    qint64 maxBodyBytes = 0;
    std::function<bool(int)> validateStatus;

    Phase phase = Phase::Queued;
    bool finished = false;
    bool counted = false;
    Timer timer;
    qint64 lastActivityMs = 0;
    BodyMode mode = BodyMode::Undecided;
    QByteArray body;
    qint64 received = 0;
    std::optional<NetworkErrorClass> abortedAs;
    std::exception_ptr sinkError;

    ~Exchange() {
        if (counted) {
            live->leave(url);
        }
    }

    bool isConnected() const { return phase == Phase::Sending || phase == Phase::Waiting; }

    NetworkErrorClass connectTimedOut() const {
        return {HttpFailureKind::ConnectTimeout,
                QStringLiteral("no connection within %1 ms").arg(connectTimeout.count())};
    }

    // While queued, time passes against the connect time-out only when no
    // request to this origin is out: then no connection is coming free and
    // the ones Qt opens (or the host lookup) are what the request waits for.
    void watchQueue() {
        if (connectTimeout.count() <= 0) {
            return;
        }
        timer = clock->singleShot(connectTimeout, [this] {
            if (phase != Phase::Queued) {
                return;
            }
            if (live->any(url)) {
                watchQueue();
                return;
            }
            abort(connectTimedOut());
        });
    }

    // Qt names the request at the head of its queue when a socket starts
    // connecting, possibly several times; the first one starts the clock.
    void connecting() {
        if (phase != Phase::Queued) {
            return;
        }
        phase = Phase::Connecting;
        timer.cancel();
        if (connectTimeout.count() > 0) {
            timer = clock->singleShot(connectTimeout, [this] { abort(connectTimedOut()); });
        }
    }

    void markLive() {
        if (!counted) {
            counted = true;
            live->enter(url);
        }
    }

    // The connection is up: the body (if any) goes out, then we wait.
    void connected() {
        if (isConnected()) {
            return;
        }
        if (!hasBody) {
            enterWaiting();
            return;
        }
        phase = Phase::Sending;
        markLive();
        timer.cancel();
        if (sendTimeout.count() > 0) {
            timer = clock->singleShot(sendTimeout, [this] {
                abort({HttpFailureKind::SendTimeout,
                       QStringLiteral("request not sent within %1 ms").arg(sendTimeout.count())});
            });
        }
    }

    // The request is out (or the server spoke first): from now on only the
    // server's silence counts.
    void enterWaiting() {
        if (phase == Phase::Waiting || finished) {
            return;
        }
        phase = Phase::Waiting;
        markLive();
        timer.cancel();
        lastActivityMs = clock->nowMs();
        if (receiveTimeout.count() > 0) {
            timer = clock->singleShot(receiveTimeout, [this] { checkSilence(); });
        }
    }

    void activity() {
        if (finished) {
            return;
        }
        enterWaiting();
        lastActivityMs = clock->nowMs();
    }

    // The receive timer is not restarted on every chunk: when it fires it
    // checks how long the server has really been silent.
    void checkSilence() {
        if (isHeld()) {
            // The consumer holds the body back: the server is not to blame.
            lastActivityMs = clock->nowMs();
        }
        const qint64 silent = clock->nowMs() - lastActivityMs;
        if (silent >= receiveTimeout.count()) {
            abort({HttpFailureKind::ReceiveTimeout,
                   QStringLiteral("no answer within %1 ms").arg(receiveTimeout.count())});
            return;
        }
        timer = clock->singleShot(Ms(receiveTimeout.count() - silent), [this] { checkSilence(); });
    }

    void decideBodyMode() {
        if (mode != BodyMode::Undecided || !reply) {
            return;
        }
        const int code = statusOf(*reply);
        if (followRedirects && isRedirectStatus(code) && reply->hasRawHeader("Location")) {
            mode = BodyMode::Discard;
        } else if (options->responseType == ResponseType::Stream && validateStatus(code)) {
            mode = BodyMode::Stream;
            if (options->onStreamHead) {
                try {
                    options->onStreamHead(code, headersOf(*reply));
                } catch (...) {
                    sinkError = std::current_exception();
                    timer.cancel();
                    stopReply();
                }
            }
        } else {
            mode = BodyMode::Buffer;
            bool known = false;
            const qint64 announced =
                reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
            if (known && announced > maxBodyBytes) {
                abort(tooLarge());
            }
        }
    }

    NetworkErrorClass tooLarge() const {
        return {HttpFailureKind::BadResponse,
                QStringLiteral("answer larger than %1 bytes").arg(maxBodyBytes)};
    }

    bool isHeld() const {
        return mode == BodyMode::Stream && options->valve && options->valve->isHeld();
    }

    // `drain`: the reply is over, what it still holds goes out even to a
    // consumer that holds the valve (the reply's read buffer bounds it).
    void readAvailable(bool drain = false) {
        if (abortedAs || sinkError) {
            return;
        }
        activity();
        decideBodyMode();
        if (!reply || abortedAs || sinkError || (isHeld() && !drain)) {
            return;
        }
        const QByteArray chunk = reply->readAll();
        if (chunk.isEmpty()) {
            return;
        }
        received += chunk.size();
        switch (mode) {
            case BodyMode::Undecided:
            case BodyMode::Discard:
                return;
            case BodyMode::Buffer:
                if (body.size() + chunk.size() > maxBodyBytes) {
                    abort(tooLarge());
                    return;
                }
                body += chunk;
                return;
            case BodyMode::Stream:
                try {
                    if (options->onChunk) {
                        options->onChunk(chunk);
                    }
                } catch (...) {
                    sinkError = std::current_exception();
                    timer.cancel();
                    stopReply();
                }
                return;
        }
    }

    void progress(qint64 total) {
        if (!abortedAs && !sinkError && mode != BodyMode::Discard && mode != BodyMode::Undecided &&
            options->onReceiveProgress) {
            options->onReceiveProgress(received, total);
        }
    }

    void abort(NetworkErrorClass why) {
        if (abortedAs || !reply) {
            return;
        }
        abortedAs = std::move(why);
        timer.cancel();
        stopReply();
    }

    // Later: aborting right away would resume the awaiting coroutine inside
    // this call, and that coroutine owns this exchange.
    void stopReply() { abortReplyLater(reply.data()); }
};

QNetworkReply* startReply(QNetworkAccessManager& network, const ExchangeHop& hop) {
    QNetworkRequest networkRequest(hop.url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::ManualRedirectPolicy);
    applyHeaders(networkRequest, hop.headers);
    const QByteArray& method = hop.method;
    if (hop.body.isEmpty()) {
        // Without a body no upload device is given: Qt reports requestSent
        // only for requests that have none.
        if (method == "POST" || method == "PUT" || method == "PATCH") {
            networkRequest.setHeader(QNetworkRequest::ContentLengthHeader, 0);
        }
        return method == "GET"    ? network.get(networkRequest)
               : method == "HEAD" ? network.head(networkRequest)
                                  : network.sendCustomRequest(networkRequest, method);
    }
    if (!hop.headers.contains("Content-Type")) {
        networkRequest.setRawHeader("Content-Type", "application/octet-stream");
    }
    if (method == "POST") {
        return network.post(networkRequest, hop.body);
    }
    if (method == "PUT") {
        return network.put(networkRequest, hop.body);
    }
    return network.sendCustomRequest(networkRequest, method, hop.body);
}

}  // namespace

void LiveExchanges::enter(const QUrl& url) {
    for (auto& [origin, count] : live_) {
        if (sameOrigin(origin, url)) {
            ++count;
            return;
        }
    }
    live_.append({url, 1});
}

void LiveExchanges::leave(const QUrl& url) {
    for (qsizetype i = 0; i < live_.size(); ++i) {
        if (sameOrigin(live_[i].first, url)) {
            if (--live_[i].second <= 0) {
                live_.removeAt(i);
            }
            return;
        }
    }
}

bool LiveExchanges::any(const QUrl& url) const {
    for (const auto& [origin, count] : live_) {
        if (count > 0 && sameOrigin(origin, url)) {
            return true;
        }
    }
    return false;
}

QCoro::Task<ExchangeResult> runExchange(ExchangeContext context,
                                        std::shared_ptr<RequestOptions> request, ExchangeHop hop) {
    const auto& token = request->cancelToken;
    if (token && token->isCancelled()) {
        throw HttpFailure(HttpFailureKind::Cancel, request, nullptr,
                          QStringLiteral("request cancelled"));
    }

    Exchange ex;
    // Declared after the exchange, so it goes first: no handler outlives it.
    ReplyOwner owner(startReply(*context.network, hop));
    QNetworkReply* reply = owner.get();
    reply->setReadBufferSize(request->responseType == ResponseType::Stream
                                 ? kStreamReadBufferBytes
                                 : kBufferedReadBufferBytes);

    ex.clock = context.clock;
    ex.live = context.live;
    ex.url = hop.url;
    ex.reply = reply;
    ex.options = request.get();
    ex.connectTimeout = request->connectTimeout.value_or(Ms(0));
    ex.sendTimeout = request->sendTimeout.value_or(Ms(0));
    ex.receiveTimeout = request->receiveTimeout.value_or(Ms(0));
    ex.hasBody = !hop.body.isEmpty();
    ex.followRedirects = request->followRedirects;
    ex.maxBodyBytes = request->maxBodyBytes.value_or(context.maxBodyBytes);
    ex.validateStatus = request->validateStatus;

    int cancelSubscription = -1;
    if (token) {
        cancelSubscription = token->subscribe([&ex] {
            ex.abort({HttpFailureKind::Cancel, QStringLiteral("request cancelled")});
        });
    }
    // The token's listener goes before the exchange it points at.
    struct Unsubscribe {
        std::shared_ptr<CancelToken> token;
        int subscription;
        ~Unsubscribe() {
            if (token && subscription >= 0) {
                token->unsubscribe(subscription);
            }
        }
    } unsubscribe{token, cancelSubscription};
    // A released valve hands over what the reply held meanwhile.
    const std::shared_ptr<StreamValve> valve = request->valve;
    const int valveSubscription = valve ? valve->subscribe([&ex] {
        if (!ex.finished) {
            ex.readAvailable();
        }
    })
                                        : -1;
    struct ValveListener {
        std::shared_ptr<StreamValve> valve;
        int subscription;
        ~ValveListener() {
            if (valve) {
                valve->unsubscribe(subscription);
            }
        }
    } valveListener{valve, valveSubscription};

    QObject* handlers = owner.context();
    QObject::connect(reply, &QNetworkReply::socketStartedConnecting, handlers,
                     [&ex] { ex.connecting(); });
    // TLS is up: the connection is set up even before Qt writes the request.
    QObject::connect(reply, &QNetworkReply::encrypted, handlers, [&ex] { ex.connected(); });
    QObject::connect(reply, &QNetworkReply::uploadProgress, handlers,
                     [&ex](qint64 sent, qint64 total) {
                         if (sent > 0) {
                             ex.connected();
                         }
                         if (total > 0 && sent == total) {
                             ex.enterWaiting();
                         }
                     });
    QObject::connect(reply, &QNetworkReply::requestSent, handlers, [&ex] {
        // Qt reports this once the head (and a first piece of the body) is
        // written: only a bodiless request is then entirely out.
        if (ex.hasBody) {
            ex.connected();
        } else {
            ex.enterWaiting();
        }
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, handlers, [&ex] {
        ex.activity();
        ex.decideBodyMode();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, handlers, [&ex] { ex.readAvailable(); });
    QObject::connect(reply, &QNetworkReply::downloadProgress, handlers,
                     [&ex](qint64, qint64 total) { ex.progress(total); });
    ex.watchQueue();

    co_await owner.finished();
    ex.finished = true;
    ex.timer.cancel();

    if (ex.sinkError) {
        std::rethrow_exception(ex.sinkError);
    }
    auto partialAnswer = [&]() -> std::shared_ptr<const HttpResponse> {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) {
            return nullptr;
        }
        auto answer = std::make_shared<HttpResponse>();
        answer->request = request;
        answer->statusCode = status.toInt();
        answer->reasonPhrase =
            reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
        answer->headers = headersOf(*reply);
        answer->url = hop.url;
        return answer;
    };
    if (ex.abortedAs) {
        throw HttpFailure(ex.abortedAs->kind, request, partialAnswer(), ex.abortedAs->message);
    }
    const int status = statusOf(*reply);
    if (isTransportFailure(reply->error(), status)) {
        const NetworkErrorClass error = classifyNetworkError(reply->error(), ex.isConnected());
        qCDebug(lcHttp).noquote() << hop.method << redactedUrl(hop.url)
                                  << "failed:" << error.message;
        throw HttpFailure(error.kind, request, partialAnswer(), error.message);
    }

    // What arrived between the last readyRead and finished.
    ex.readAvailable(true);
    if (ex.abortedAs) {
        throw HttpFailure(ex.abortedAs->kind, request, partialAnswer(), ex.abortedAs->message);
    }
    if (ex.sinkError) {
        std::rethrow_exception(ex.sinkError);
    }

    ExchangeResult result;
    result.status = status;
    result.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    result.headers = headersOf(*reply);
    result.body = std::move(ex.body);
    result.url = hop.url;
    co_return result;
}

}  // namespace vorelune
