/*
 * Sends HTTP requests over QNetworkAccessManager as coroutines, with its own interceptors,
 * time-outs, cancellation and redirects. The verb helpers go through request() to fetch(), which
 * fills in defaults, runs the interceptors and calls send(). send() loops over redirects, calling
 * sendHop() once per QNetworkReply, and decodes the final body. Within a hop, an Exchange moves
 * from connecting to sending or waiting as reply signals arrive, and shares one timer among its
 * deadlines. Failures come back as HttpFailure exceptions, which fetch() offers to the
 * interceptors' onError, while an exception from a chunk sink passes by them.
 */
#include "core/api/http_client.h"

#include <qcoro/qcoronetworkreply.h>

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <optional>

#include "core/api/http_log.h"
#include "core/api/json_body.h"

namespace vorelune {

namespace {

using Ms = std::chrono::milliseconds;

// Both ends count: 200 and 299 pass, 304 does not. A redirect that is not followed therefore ends
// as a failure under this default.
bool defaultValidateStatus(int status) {
    return status >= 200 && status <= 299;
}

bool isHttpScheme(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Anything but https gets 80, which is enough here because send() lets only http and https URLs
// through.
int defaultPort(const QUrl& url) {
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
}

// Scheme, host and port: the unit that credentials are bound to.
bool sameOrigin(const QUrl& a, const QUrl& b) {
    // An absent port is filled in before comparing, so an https URL without a port equals the same
    // host with 443, while http and https on one host differ by scheme already.
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort(a)) == b.port(defaultPort(b));
}

bool isRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Our own wording: Qt's error strings may quote the whole URL, query included.
struct TransportError {
    HttpFailureKind kind;
    QString message;
};

// `connected` only matters for Qt's TimeoutError, which does not say whether the link was ever up:
// the same code becomes ConnectTimeout before the connection and ReceiveTimeout after it.
TransportError transportError(QNetworkReply::NetworkError error, bool connected) {
    using E = QNetworkReply;
    switch (error) {
        case E::ConnectionRefusedError:
            return {HttpFailureKind::ConnectionError, QStringLiteral("connection refused")};
        case E::RemoteHostClosedError:
            return {HttpFailureKind::ConnectionError,
                    QStringLiteral("connection closed by the server")};
        case E::HostNotFoundError:
            return {HttpFailureKind::ConnectionError, QStringLiteral("host not found")};
        case E::TimeoutError:
            return {connected ? HttpFailureKind::ReceiveTimeout : HttpFailureKind::ConnectTimeout,
                    QStringLiteral("the connection timed out")};
        case E::OperationCanceledError:
            return {HttpFailureKind::Cancel, QStringLiteral("request cancelled")};
        case E::SslHandshakeFailedError:
            return {HttpFailureKind::BadCertificate, QStringLiteral("TLS handshake failed")};
        case E::TemporaryNetworkFailureError:
        case E::NetworkSessionFailedError:
        case E::BackgroundRequestNotAllowedError:
        case E::UnknownNetworkError:
            return {HttpFailureKind::ConnectionError, QStringLiteral("network unavailable")};
        default:
            break;
    }
    // These two range checks rely on Qt numbering its proxy errors and its protocol errors in
    // contiguous blocks.
    if (error >= E::ProxyConnectionRefusedError && error <= E::UnknownProxyError) {
        return {HttpFailureKind::ConnectionError, QStringLiteral("proxy error")};
    }
    if (error >= E::ProtocolUnknownError && error <= E::ProtocolFailure) {
        return {HttpFailureKind::Unknown, QStringLiteral("malformed HTTP answer")};
    }
    return {HttpFailureKind::Unknown, QStringLiteral("network error %1").arg(int(error))};
}

// Qt turns every status from 400 up into an error code of its own choosing;
// only errors of the network layer then mean the exchange itself failed.
bool isTransportFailure(QNetworkReply::NetworkError error, const QVariant& status) {
    if (error == QNetworkReply::NoError) {
        return false;
    }
    // No status, or one below 400, means the error cannot stem from the status itself, so the
    // exchange broke, for example in the middle of a 200 body.
    if (!status.isValid() || status.toInt() < 400) {
        return true;
    }
    // Codes below the proxy block are network layer errors. A 404 gives ContentNotFoundError,
    // which lies above it and counts as an answer; a 500 cut short by RemoteHostClosedError lies
    // below it and counts as a failure.
    return error < QNetworkReply::ProxyConnectionRefusedError;
}

// Non-empty values of repeated fields are joined as HTTP allows.
void applyHeaders(QNetworkRequest& request, const HttpHeaders& headers) {
    // Names already written, in lower case, since header names ignore case. The first occurrence
    // overwrites and later ones append: "Accept: a" and "accept: b" go out as "a, b".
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

// The body of an answer that was not accepted, for whoever looks at the
// failure: JSON when it parses, else text.
nlohmann::ordered_json lenientDecode(const QByteArray& body) {
    if (body.isEmpty()) {
        return nullptr;
    }
    if (auto value = parseJsonBody(body)) {
        return std::move(*value);
    }
    return textValue(body);
}

}  // namespace

// What one hop (one QNetworkReply) gave.
struct HttpClient::HopResult {
    int status = 0;
    QByteArray reason;
    HttpHeaders headers;
    QByteArray body;
    QUrl url;
};

// The state of one hop, shared with the reply's signal handlers. It lives in
// the coroutine frame of sendHop, which disconnects every handler before it
// goes away.
struct HttpClient::Exchange {
    enum class Phase { Connecting, Sending, Waiting };
    // Chosen once per hop, when the status is known, and then kept: Discard for a redirect about
    // to be followed, Stream for an accepted streaming answer, Buffer for the rest, including a
    // refused streaming answer whose body the failure will carry.
    enum class BodyMode { Undecided, Discard, Buffer, Stream };

    Clock* clock = nullptr;
    // Turns null when the reply is destroyed, which is why the methods below test it before use.
    QPointer<QNetworkReply> reply;
    // Not owned. sendHop holds the shared pointer to the request for as long as this exchange
    // exists.
    RequestOptions* options = nullptr;
    Ms sendTimeout{0};
    Ms receiveTimeout{0};
    bool hasBody = false;
    bool followRedirects = true;
    // Limits buffered bodies only; streamed chunks are passed on without being held against it.
    qint64 maxBodyBytes = 0;
    std::function<bool(int)> validateStatus;

    Phase phase = Phase::Connecting;
    bool finished = false;
    // One timer serves the connect, send and receive deadlines in turn, so each phase change
    // cancels the previous deadline before arming its own.
    Timer timer;
    qint64 lastActivityMs = 0;
    BodyMode mode = BodyMode::Undecided;
    QByteArray body;
    // Counts every byte read, discarded and streamed ones too, so it can exceed body.size().
    qint64 received = 0;
    // The first reason for stopping the hop. sendHop reports it in place of the error Qt gives for
    // the aborted reply.
    std::optional<TransportError> abortedAs;
    std::exception_ptr sinkError;

    // A connect time-out of zero or less sets no deadline. The send and receive time-outs follow
    // the same rule.
    void start(Ms connectTimeout) {
        if (connectTimeout.count() > 0) {
            timer = clock->singleShot(connectTimeout, [this, connectTimeout] {
                abort({HttpFailureKind::ConnectTimeout,
                       QStringLiteral("no connection within %1 ms").arg(connectTimeout.count())});
            });
        }
    }

    // The connection is up: the body (if any) goes out, then we wait.
    void connected() {
        // Several signals can report the same connection, so only the first one counts. A late one
        // must not move Waiting back to Sending.
        if (phase != Phase::Connecting) {
            return;
        }
        if (!hasBody) {
            enterWaiting();
            return;
        }
        phase = Phase::Sending;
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
        // The `finished` test keeps the last read in sendHop, made after the reply has ended, from
        // arming a new receive timer.
        if (phase == Phase::Waiting || finished) {
            return;
        }
        phase = Phase::Waiting;
        timer.cancel();
        lastActivityMs = clock->nowMs();
        if (receiveTimeout.count() > 0) {
            timer = clock->singleShot(receiveTimeout, [this] { checkSilence(); });
        }
    }

    // Any sign of an answer ends the connecting or sending phase, then renews the time that
    // checkSilence() measures from.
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
        const qint64 silent = clock->nowMs() - lastActivityMs;
        if (silent >= receiveTimeout.count()) {
            abort({HttpFailureKind::ReceiveTimeout,
                   QStringLiteral("no answer within %1 ms").arg(receiveTimeout.count())});
            return;
        }
        // Sleeps just for the remainder. With a limit of 30000 ms and the last data 20000 ms after
        // the start, the first firing sees 10000 ms of silence and waits 20000 ms more.
        timer = clock->singleShot(Ms(receiveTimeout.count() - silent), [this] { checkSilence(); });
    }

    // Gives 0 when the reply is gone or has no status yet, as an invalid QVariant converts to 0.
    int status() const {
        return reply ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
    }

    // Called from both metaDataChanged and readAvailable(), so the choice is made before the first
    // chunk is used, whichever signal comes first.
    void decideBodyMode() {
        if (mode != BodyMode::Undecided || !reply) {
            return;
        }
        const int code = status();
        // Same condition as in send(), so a body is dropped exactly when send() goes on to the
        // next hop or refuses the redirect.
        if (followRedirects && isRedirectStatus(code) && reply->hasRawHeader("Location")) {
            mode = BodyMode::Discard;
        } else if (options->responseType == ResponseType::Stream && validateStatus(code)) {
            mode = BodyMode::Stream;
        } else {
            mode = BodyMode::Buffer;
            bool known = false;
            const qint64 announced =
                reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
            // Refuses an oversized answer before its body is read. Without a usable
            // Content-Length, the running check in readAvailable() does the work.
            if (known && announced > maxBodyBytes) {
                abort(tooLarge());
            }
        }
    }

    TransportError tooLarge() const {
        return {HttpFailureKind::BadResponse,
                QStringLiteral("answer larger than %1 bytes").arg(maxBodyBytes)};
    }

    // Runs on each readyRead and once more after the reply has finished. After an abort or a sink
    // error it does nothing, so no further chunk reaches the sink.
    void readAvailable() {
        if (abortedAs || sinkError) {
            return;
        }
        activity();
        decideBodyMode();
        // Tested again because decideBodyMode() may just have aborted over the announced length.
        if (!reply || abortedAs || sinkError) {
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
                // Checked before appending, so the buffer never grows past the limit. With a limit
                // of 10, a body of 8 takes a chunk of 2 but a chunk of 3 aborts.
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
                    // An exception must not travel through Qt's signal delivery, so it is kept
                    // here and rethrown by sendHop once the reply has ended.
                    sinkError = std::current_exception();
                    timer.cancel();
                    stopReply();
                }
                return;
        }
    }

    // Reports the count of bytes read here with the total from Qt. It stays silent until the body
    // mode is known and for redirect bodies, so the caller sees progress of the final answer only.
    void progress(qint64 total) {
        if (!abortedAs && !sinkError && mode != BodyMode::Discard && mode != BodyMode::Undecided &&
            options->onReceiveProgress) {
            options->onReceiveProgress(received, total);
        }
    }

    // The first reason wins: a cancel that follows a time-out changes nothing. It only records the
    // reason and asks for the stop; the failure itself is thrown by sendHop after the reply has
    // finished.
    void abort(TransportError why) {
        if (abortedAs || !reply) {
            return;
        }
        abortedAs = std::move(why);
        timer.cancel();
        stopReply();
    }

    // Queued: aborting right away would resume the awaiting coroutine inside
    // this call, and that coroutine owns this exchange.
    void stopReply() {
        QMetaObject::invokeMethod(
            reply.data(),
            [target = reply] {
                // By the time the queued call runs, the hop may be over and the reply deleted, so
                // it goes through its own guarded pointer and does not touch the exchange.
                if (target) {
                    target->abort();
                }
            },
            Qt::QueuedConnection);
    }
};

// Clients are made as shared pointers because fetch() calls shared_from_this(), which throws on an
// object that no shared_ptr owns.
std::shared_ptr<HttpClient> HttpClient::create(HttpClientOptions options,
                                               std::shared_ptr<Clock> clock) {
    return std::make_shared<HttpClient>(Passkey{}, std::move(options), std::move(clock));
}

// A null clock is replaced by the system clock and a missing status check by the 2xx rule, so
// later code uses both without testing them.
HttpClient::HttpClient(Passkey, HttpClientOptions options, std::shared_ptr<Clock> clock)
    : options_(std::move(options)),
      clock_(clock ? std::move(clock) : std::make_shared<SystemClock>()),
      network_(std::make_unique<QNetworkAccessManager>()) {
    if (!options_.validateStatus) {
        options_.validateStatus = defaultValidateStatus;
    }
    // Redirects are ours to follow (credentials must not leave the origin).
    network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpClient::~HttpClient() = default;

// The order of adding is the order of running in all three stages. Calls already under way keep
// the chain they copied at their start.
void HttpClient::addInterceptor(std::shared_ptr<Interceptor> interceptor) {
    interceptors_.push_back(std::move(interceptor));
}

// Values set on the request win and the client's options fill the gaps. It must run before send(),
// which calls validateStatus without testing it, and it runs before the interceptors so that they
// see the completed request.
void HttpClient::compose(RequestOptions& request) const {
    if (!request.baseUrl) {
        request.baseUrl = options_.baseUrl;
    }
    request.headers.mergeDefaults(options_.headers);
    if (!request.connectTimeout) {
        request.connectTimeout = options_.connectTimeout;
    }
    if (!request.sendTimeout) {
        request.sendTimeout = options_.sendTimeout;
    }
    if (!request.receiveTimeout) {
        request.receiveTimeout = options_.receiveTimeout;
    }
    if (!request.validateStatus) {
        request.validateStatus = options_.validateStatus;
    }
    if (!request.maxBodyBytes) {
        request.maxBodyBytes = options_.maxBodyBytes;
    }
    // The platform's own first step: a JSON body is labelled as such.
    if (request.data && !request.headers.contains("Content-Type")) {
        request.headers.set("Content-Type", "application/json");
    }
}

// The options move into shared ownership because the interceptors, the response and any failure
// all refer to the same request.
QCoro::Task<HttpResponse> HttpClient::request(RequestOptions options) {
    return fetch(std::make_shared<RequestOptions>(std::move(options)));
}

QCoro::Task<HttpResponse> HttpClient::get(QString path, QList<QPair<QString, QString>> query) {
    RequestOptions options("GET", std::move(path));
    options.query = std::move(query);
    return request(std::move(options));
}

QCoro::Task<HttpResponse> HttpClient::post(QString path, nlohmann::ordered_json data) {
    RequestOptions options("POST", std::move(path));
    options.data = std::move(data);
    return request(std::move(options));
}

QCoro::Task<HttpResponse> HttpClient::put(QString path, nlohmann::ordered_json data) {
    RequestOptions options("PUT", std::move(path));
    options.data = std::move(data);
    return request(std::move(options));
}

QCoro::Task<HttpResponse> HttpClient::patch(QString path, nlohmann::ordered_json data) {
    RequestOptions options("PATCH", std::move(path));
    options.data = std::move(data);
    return request(std::move(options));
}

QCoro::Task<HttpResponse> HttpClient::httpDelete(QString path) {
    return request(RequestOptions("DELETE", std::move(path)));
}

// Runs the chain in up to three passes: onRequest, then onResponse after a successful send, or
// onError after a failure. Resolve in any pass returns its response at once and skips everything
// left, including onResponse for the other interceptors.
QCoro::Task<HttpResponse> HttpClient::fetch(std::shared_ptr<RequestOptions> request) {
    // Keeps the client (its network manager, its chain) alive until this call is over.
    auto self = shared_from_this();
    // A copy, so that adding an interceptor while this call is suspended cannot invalidate the
    // loops below.
    const auto chain = interceptors_;
    compose(*request);

    std::optional<HttpFailure> failure;
    std::shared_ptr<HttpResponse> response;

    for (const auto& interceptor : chain) {
        auto action = co_await interceptor->onRequest(request);
        if (action.kind() == InterceptorAction::Kind::Resolve) {
            co_return std::move(*action.response());
        }
        if (action.kind() == InterceptorAction::Kind::Reject) {
            // A rejection skips the remaining onRequest steps and the network, and goes straight
            // to the onError pass.
            failure = std::move(action.failure());
            break;
        }
    }

    if (!failure) {
        try {
            HttpResponse sent = co_await self->send(request);
            response = std::make_shared<HttpResponse>(std::move(sent));
        } catch (const HttpFailure& sent) {
            // Stored rather than handled on the spot, because co_await is not allowed inside a
            // catch block. Other exception types, such as one thrown by onChunk, leave fetch()
            // without an onError pass.
            failure = sent;
        }
    }

    if (!failure) {
        for (const auto& interceptor : chain) {
            auto action = co_await interceptor->onResponse(response);
            if (action.kind() == InterceptorAction::Kind::Resolve) {
                co_return std::move(*action.response());
            }
            if (action.kind() == InterceptorAction::Kind::Reject) {
                failure = std::move(action.failure());
                break;
            }
        }
        if (!failure) {
            // Moves the response out only when nobody else holds it; an interceptor that kept the
            // pointer would otherwise be left with an emptied object.
            co_return response.use_count() == 1 ? std::move(*response) : *response;
        }
    }

    // Starts from the first interceptor whichever stage failed. Each one sees the failure as its
    // predecessors left it; Reject ends the pass early, and the latest failure is then thrown.
    for (const auto& interceptor : chain) {
        auto action = co_await interceptor->onError(*failure);
        if (action.kind() == InterceptorAction::Kind::Resolve) {
            co_return std::move(*action.response());
        }
        if (action.failure()) {
            failure = std::move(action.failure());
        }
        if (action.kind() == InterceptorAction::Kind::Reject) {
            break;
        }
    }
    throw *failure;
}

// Follows redirects itself, one sendHop() per turn of the loop, and turns the last hop into a
// response or a failure. URL, method and body flag change from hop to hop, while the request
// object stays as it was.
QCoro::Task<HttpResponse> HttpClient::send(std::shared_ptr<RequestOptions> request) {
    QUrl url = request->uri();
    if (!url.isValid() || !isHttpScheme(url) || url.host().isEmpty()) {
        throw HttpFailure(HttpFailureKind::Unknown, request, nullptr,
                          QStringLiteral("not an http(s) URL"));
    }
    // Credentials belong to the configured server; without a base URL, to the
    // URL the caller asked for.
    const QUrl trusted =
        request->baseUrl && !request->baseUrl->isEmpty() ? QUrl(*request->baseUrl) : url;

    // Upper case is needed for the comparisons with "POST", "HEAD" and the others here and in
    // sendHop.
    QByteArray method = request->method.toUpper();
    QByteArray body;
    if (request->data) {
        // Compact output. The `replace` handler substitutes invalid UTF-8, where the default
        // handler would throw out of this function.
        body = QByteArray::fromStdString(
            request->data->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    } else {
        // Used only when `data` is absent; if both are set, the JSON value wins.
        body = request->rawBody;
    }
    bool hasBody = request->data.has_value() || !request->rawBody.isEmpty();
    const auto validate = request->validateStatus;
    QElapsedTimer elapsed;
    elapsed.start();

    for (int hop = 0;; ++hop) {
        // Each hop starts from the full set again, so credentials withheld from a foreign host
        // return if a later redirect leads back to the trusted origin.
        HttpHeaders headers = request->headers;
        if (!sameOrigin(url, trusted)) {
            for (const auto& field : request->headers.fields()) {
                if (isCredentialHeader(field.first)) {
                    qCDebug(lcHttp) << "credentials withheld from" << redactedUrl(url);
                    headers.remove(field.first);
                }
            }
        }
        // After a redirect that drops the body, its label must go too.
        if (!hasBody) {
            headers.remove("Content-Type");
        }

        // Arguments are built first: GCC 12 destroys a temporary made by ?:
        // inside a co_await expression twice.
        QByteArray hopBody = hasBody ? body : QByteArray();
        HopResult hopResult = co_await sendHop(request, url, method, hopBody, std::move(headers));
        qCDebug(lcHttp).noquote() << method << redactedUrl(url) << hopResult.status << "after"
                                  << elapsed.elapsed() << "ms";

        auto response = std::make_shared<HttpResponse>();
        response->request = request;
        response->statusCode = hopResult.status;
        response->reasonPhrase = hopResult.reason;
        response->headers = std::move(hopResult.headers);
        response->url = url;

        if (request->followRedirects && isRedirectStatus(hopResult.status) &&
            response->headers.contains("Location")) {
            // With maxRedirects at 5, hops 0 to 4 may redirect and a redirect on hop 5 fails, so
            // at most six requests go out.
            if (hop >= options_.maxRedirects) {
                throw HttpFailure(HttpFailureKind::BadResponse, request, response,
                                  QStringLiteral("too many redirects"));
            }
            // A relative Location is resolved against the current hop's URL, not the first one:
            // "/b" keeps the present scheme, host and port.
            const QUrl next = url.resolved(
                QUrl(QString::fromUtf8(response->headers.value("Location")), QUrl::TolerantMode));
            if (!next.isValid() || !isHttpScheme(next) || next.host().isEmpty()) {
                throw HttpFailure(HttpFailureKind::BadResponse, request, response,
                                  QStringLiteral("redirect to an unsupported URL"));
            }
            // As browsers do: 303, and 301/302 after a POST, continue as a GET.
            const int status = hopResult.status;
            // A POST answered with 302 goes on as a GET without a body. With 307 or 308 both
            // method and body are repeated, and a PUT answered with 302 keeps them as well. HEAD
            // stays HEAD.
            if (status == 303 || ((status == 301 || status == 302) && method == "POST")) {
                if (method != "HEAD") {
                    method = "GET";
                }
                hasBody = false;
            }
            url = next;
            continue;
        }

        const bool accepted = validate(hopResult.status);
        if (!accepted) {
            // The decoded body goes along with the failure, so error handlers can read what the
            // server said. Callers that asked for bytes get the raw form too.
            response->data = lenientDecode(hopResult.body);
            if (request->responseType == ResponseType::Bytes) {
                response->bytes = hopResult.body;
            }
            throw HttpFailure(HttpFailureKind::BadResponse, request, response,
                              QStringLiteral("status not accepted"));
        }

        switch (request->responseType) {
            case ResponseType::Json: {
                const QByteArray contentType = response->headers.value("Content-Type");
                if (hopResult.body.isEmpty()) {
                    response->data = nullptr;
                } else if (auto value = parseJsonBody(hopResult.body)) {
                    response->data = std::move(*value);
                } else if (isJsonContentType(contentType)) {
                    response->data = textValue(hopResult.body);
                    throw HttpFailure(HttpFailureKind::BadResponse, request, response,
                                      QStringLiteral("malformed JSON answer"));
                } else {
                    response->data = textValue(hopResult.body);
                }
                break;
            }
            case ResponseType::Bytes:
                response->bytes = std::move(hopResult.body);
                break;
            // The chunks have already gone to onChunk, so the response carries status and headers
            // without a body.
            case ResponseType::Stream:
                break;
        }
        co_return std::move(*response);
    }
}

// Sends one request and waits for its reply without following redirects. It throws HttpFailure for
// cancellation, time-outs, oversized answers and network errors; a refused status is a normal
// result that send() judges.
QCoro::Task<HttpClient::HopResult> HttpClient::sendHop(std::shared_ptr<RequestOptions> request,
                                                       QUrl url, QByteArray method, QByteArray body,
                                                       HttpHeaders headers) {
    const auto& token = request->cancelToken;
    // A token cancelled earlier, for instance between two redirects, stops the hop before a reply
    // is created.
    if (token && token->isCancelled()) {
        throw HttpFailure(HttpFailureKind::Cancel, request, nullptr,
                          QStringLiteral("request cancelled"));
    }

    QNetworkRequest networkRequest(url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::ManualRedirectPolicy);
    applyHeaders(networkRequest, headers);
    const bool hasBody = !body.isEmpty();
    if (hasBody && !headers.contains("Content-Type")) {
        networkRequest.setRawHeader("Content-Type", "application/octet-stream");
    }

    // Without a body no upload device is given: Qt reports requestSent only
    // for requests that have none.
    QNetworkReply* reply = nullptr;
    if (!hasBody) {
        if (method == "POST" || method == "PUT" || method == "PATCH") {
            // These methods normally carry a body, so its absence is stated as a length of zero.
            networkRequest.setHeader(QNetworkRequest::ContentLengthHeader, 0);
        }
        reply = method == "GET"    ? network_->get(networkRequest)
                : method == "HEAD" ? network_->head(networkRequest)
                                   : network_->sendCustomRequest(networkRequest, method);
    } else if (method == "POST") {
        reply = network_->post(networkRequest, body);
    } else if (method == "PUT") {
        reply = network_->put(networkRequest, body);
    } else {
        reply = network_->sendCustomRequest(networkRequest, method, body);
    }

    // Must be declared before `cleanup`: locals are destroyed in reverse order, so the handlers
    // are disconnected while the exchange they refer to still exists.
    Exchange ex;
    ex.clock = clock_.get();
    ex.reply = reply;
    ex.options = request.get();
    ex.sendTimeout = request->sendTimeout.value_or(Ms(0));
    ex.receiveTimeout = request->receiveTimeout.value_or(Ms(0));
    ex.hasBody = hasBody;
    ex.followRedirects = request->followRedirects;
    ex.maxBodyBytes = request->maxBodyBytes.value_or(options_.maxBodyBytes);
    ex.validateStatus = request->validateStatus;

    // -1 means no subscription, and Cleanup then has nothing to undo on the token.
    int cancelSubscription = -1;
    if (token) {
        cancelSubscription = token->subscribe([&ex] {
            ex.abort({HttpFailureKind::Cancel, QStringLiteral("request cancelled")});
        });
    }
    // Runs on every way out, the exchange still alive: no handler may outlive it.
    struct Cleanup {
        QNetworkReply* reply;
        std::shared_ptr<CancelToken> token;
        int subscription;
        ~Cleanup() {
            if (token && subscription >= 0) {
                token->unsubscribe(subscription);
            }
            // Disconnecting comes before abort(), which emits signals at once and would otherwise
            // call handlers in the middle of the teardown.
            QObject::disconnect(reply, nullptr, nullptr, nullptr);
            if (!reply->isFinished()) {
                reply->abort();
            }
            // Deferred, since the coroutine may have been resumed from one of this reply's own
            // signals.
            reply->deleteLater();
        }
    } cleanup{reply, token, cancelSubscription};

    // Emitted for TLS connections only. On plain http, the first upload progress or requestSent
    // shows that the connection is up.
    QObject::connect(reply, &QNetworkReply::encrypted, reply, [&ex] { ex.connected(); });
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                     [&ex](qint64 sent, qint64 total) {
                         if (sent > 0) {
                             ex.connected();
                         }
                         // A report of 3 of 10 bytes keeps the send deadline running, and 10 of 10
                         // switches to the receive deadline. A total of zero or unknown size
                         // proves nothing and is passed over.
                         if (total > 0 && sent == total) {
                             ex.enterWaiting();
                         }
                     });
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [&ex] {
        // Qt reports this once the head (and a first piece of the body) is
        // written: only a bodiless request is then entirely out.
        if (ex.hasBody) {
            ex.connected();
        } else {
            ex.enterWaiting();
        }
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&ex] {
        ex.activity();
        ex.decideBodyMode();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&ex] { ex.readAvailable(); });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [&ex](qint64, qint64 total) { ex.progress(total); });
    ex.start(request->connectTimeout.value_or(Ms(0)));

    if (!reply->isFinished()) {
        co_await reply;
    }
    // Set before the last readAvailable() below, which would otherwise start a receive timer for a
    // reply that has ended.
    ex.finished = true;
    ex.timer.cancel();

    // Tested before abortedAs, so the sink's own exception wins if both are set.
    if (ex.sinkError) {
        std::rethrow_exception(ex.sinkError);
    }
    // What is known of an answer when the hop fails: status, reason and headers, without the body.
    // Null when no status was received, so a handler can tell a broken answer from none at all.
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
        answer->url = url;
        return answer;
    };
    // Comes before the look at Qt's error: our own abort shows up there as OperationCanceledError,
    // and a time-out would be reported as a cancellation.
    if (ex.abortedAs) {
        throw HttpFailure(ex.abortedAs->kind, request, partialAnswer(), ex.abortedAs->message);
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (isTransportFailure(reply->error(), status)) {
        const bool connected = ex.phase != Exchange::Phase::Connecting;
        TransportError error = transportError(reply->error(), connected);
        qCDebug(lcHttp).noquote() << method << redactedUrl(url) << "failed:" << error.message;
        throw HttpFailure(error.kind, request, partialAnswer(), error.message);
    }

    // What arrived between the last readyRead and finished.
    ex.readAvailable();
    // The last read can itself cross the size limit or make the sink throw, so both outcomes are
    // tested again.
    if (ex.abortedAs) {
        throw HttpFailure(ex.abortedAs->kind, request, partialAnswer(), ex.abortedAs->message);
    }
    if (ex.sinkError) {
        std::rethrow_exception(ex.sinkError);
    }

    HopResult result;
    result.status = status.toInt();
    result.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    result.headers = headersOf(*reply);
    // Empty for redirects and streamed answers, as only Buffer mode fills it.
    result.body = std::move(ex.body);
    result.url = url;
    co_return result;
}

}  // namespace vorelune
