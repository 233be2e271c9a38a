/*
 * Carries a request from its options to a decoded response. The verb helpers and request() build a
 * description for fetch(), which fills the gaps from the client's options and runs the interceptor
 * chain with send() as its sending step. send() performs one exchange per redirect hop, then
 * checks the status and decodes the body. The description is shared by all these stages, so what
 * is written into it is still there on a replay; the URL, method and body flag that redirects
 * change are locals of send(), and a replay starts again from the original request.
 */
#include "core/http/http_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <optional>

#include "core/http/http_log.h"
#include "core/http/interceptor_chain.h"
#include "core/http/json_body.h"
#include "core/http/redirect_policy.h"
#include "core/utils/url_origin.h"

namespace vorelune {

namespace {

bool defaultValidateStatus(int status) {
    return status >= 200 && status <= 299;
}

// The body of an answer that was not accepted, for whoever looks at the
// failure: JSON when it parses, else text.
nlohmann::json lenientDecode(const QByteArray& body) {
    // An empty body becomes JSON null, not an empty string.
    if (body.isEmpty()) {
        return nullptr;
    }
    if (auto value = parseJsonBody(body)) {
        return std::move(*value);
    }
    return textValue(body);
}

// A request ends where its awaiting coroutines resume: inside a signal of its
// network reply. Dropping the last reference to the client there would delete
// the manager, and with it the reply still emitting; the reference goes on
// the event loop's next turn instead.
struct DeferredRelease {
    std::shared_ptr<HttpClient> client;
    // The queued lambda does nothing when run; destroying it drops the reference. Without an
    // application object there is no loop to wait for, and the reference goes with this struct.
    ~DeferredRelease() {
        if (QCoreApplication* app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                app, [last = std::move(client)] {}, Qt::QueuedConnection);
        }
    }
};

}  // namespace

std::shared_ptr<HttpClient> HttpClient::create(HttpClientOptions options,
                                               std::shared_ptr<Clock> clock) {
    // The constructor is public for make_shared, but Passkey is private, which keeps creation
    // here. Shared ownership is required: fetch() calls shared_from_this().
    return std::make_shared<HttpClient>(Passkey{}, std::move(options), std::move(clock));
}

HttpClient::HttpClient(Passkey, HttpClientOptions options, std::shared_ptr<Clock> clock)
    : options_(std::move(options)),
      clock_(clock ? std::move(clock) : std::make_shared<SystemClock>()),
      network_(std::make_unique<QNetworkAccessManager>()) {
    // Set once here so that compose() hands each request a callable rule; calling an empty
    // std::function would throw in send().
    if (!options_.validateStatus) {
        options_.validateStatus = defaultValidateStatus;
    }
    // Redirects are ours to follow (credentials must not leave the origin).
    network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpClient::~HttpClient() = default;

void HttpClient::addInterceptor(std::shared_ptr<Interceptor> interceptor) {
    interceptors_.push_back(std::move(interceptor));
}

// Only unset fields are filled, so a replay keeps the values of its first pass. A time-out of 0
// counts as set: it overrides a client default of, say, 5000 ms and means no limit. Likewise a
// base URL that is set but empty stays empty.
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

QCoro::Task<HttpResponse> HttpClient::request(RequestOptions options) {
    return fetch(std::make_shared<RequestOptions>(std::move(options)));
}

QCoro::Task<HttpResponse> HttpClient::get(QString path, QList<QPair<QString, QString>> query) {
    RequestOptions options("GET", std::move(path));
    options.query = std::move(query);
    return request(std::move(options));
}

namespace {

RequestOptions withBody(QByteArray method, QString path, nlohmann::ordered_json data) {
    RequestOptions options(std::move(method), std::move(path));
    options.data = std::move(data);
    return options;
}

}  // namespace

QCoro::Task<HttpResponse> HttpClient::post(QString path, nlohmann::ordered_json data) {
    return request(withBody("POST", std::move(path), std::move(data)));
}

QCoro::Task<HttpResponse> HttpClient::put(QString path, nlohmann::ordered_json data) {
    return request(withBody("PUT", std::move(path), std::move(data)));
}

QCoro::Task<HttpResponse> HttpClient::patch(QString path, nlohmann::ordered_json data) {
    return request(withBody("PATCH", std::move(path), std::move(data)));
}

QCoro::Task<HttpResponse> HttpClient::httpDelete(QString path) {
    return request(RequestOptions("DELETE", std::move(path)));
}

QCoro::Task<HttpResponse> HttpClient::fetch(std::shared_ptr<RequestOptions> request) {
    // Keeps the client (its network manager, its chain) alive until this call is over.
    const DeferredRelease hold{shared_from_this()};
    const std::shared_ptr<HttpClient>& self = hold.client;
    // Checked on entry only: an exchange already under way is not stopped by close().
    if (closed_) {
        throw HttpFailure(HttpFailureKind::Cancel, request, nullptr,
                          QStringLiteral("client closed"));
    }
    compose(*request);
    // Named first: GCC 12 destroys temporaries made inside a co_await
    // expression twice.
    InterceptorList chain = interceptors_;
    // Captures a shared_ptr copy, not the reference, so the function stays valid wherever the
    // chain moves it.
    SendFunction send = [self](std::shared_ptr<RequestOptions> sent) {
        return self->send(std::move(sent));
    };
    co_return co_await runInterceptorChain(std::move(chain), std::move(request), std::move(send));
}

QCoro::Task<HttpResponse> HttpClient::send(std::shared_ptr<RequestOptions> request) {
    QUrl url = request->uri();
    if (!isHttpUrl(url)) {
        throw HttpFailure(HttpFailureKind::Unknown, request, nullptr,
                          QStringLiteral("not an http(s) URL"));
    }
    // Credentials belong to the configured server; without a base URL, to the
    // URL the caller asked for.
    const QUrl trusted =
        request->baseUrl && !request->baseUrl->isEmpty() ? QUrl(*request->baseUrl) : url;

    // The exchange compares methods with upper-case names, case-sensitively: "post" has to become
    // "POST" to match.
    QByteArray method = request->method.toUpper();
    QByteArray body;
    if (request->data) {
        // JSON data takes precedence over rawBody. Invalid UTF-8 in a string is written as the
        // replacement character; the default handler would throw instead.
        body = QByteArray::fromStdString(
            request->data->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    } else {
        body = request->rawBody;
    }
    // Data holding JSON null still counts as a body: it is sent as the four bytes "null".
    bool hasBody = request->data.has_value() || !request->rawBody.isEmpty();
    const auto validate = request->validateStatus;
    QElapsedTimer elapsed;
    // Started before the loop, so the logged time is cumulative: hops of 120 ms and 80 ms log
    // about 120, then 200. The time-outs, in contrast, start afresh with each exchange.
    elapsed.start();

    // hop is the number of redirects already followed, 0 for the first exchange. The loop has no
    // bound of its own; decideRedirect gets hop and maxRedirects to end it.
    for (int hop = 0;; ++hop) {
        // A fresh copy per hop: credentials withheld from a foreign origin are back if a later
        // redirect returns to the trusted one. The loop below walks the original fields because it
        // removes from the copy.
        HttpHeaders headers = request->headers;
        if (!sameOrigin(url, trusted)) {
            for (const auto& field : request->headers.fields()) {
                if (isCredentialHeader(field.first)) {
                    qCDebug(lcHttp) << "credentials withheld from" << redactedUrl(url);
                    headers.remove(field.first);
                }
            }
        }
        // Also applies after a redirect has dropped the body, when the label would describe
        // nothing.
        if (!hasBody) {
            headers.remove("Content-Type");
        }

        // Arguments are built first: GCC 12 destroys a temporary made by ?:
        // inside a co_await expression twice.
        ExchangeHop next{url, method, hasBody ? body : QByteArray(), std::move(headers)};
        // live_ is shared by all requests of this client; a queued exchange consults it to see
        // whether others to the same origin are out. The plain pointers hold because fetch() keeps
        // the client alive.
        const ExchangeContext context{network_.get(), clock_.get(), &live_, options_.maxBodyBytes};
        ExchangeResult hopResult = co_await runExchange(context, request, std::move(next));
        qCDebug(lcHttp).noquote() << method << redactedUrl(url) << hopResult.status << "after"
                                  << elapsed.elapsed() << "ms";

        // Shared because a failure thrown below carries it along with the request. Its URL is that
        // of the current hop, not the one first asked for.
        auto response = std::make_shared<HttpResponse>();
        response->request = request;
        response->statusCode = hopResult.status;
        response->reasonPhrase = hopResult.reason;
        response->headers = std::move(hopResult.headers);
        response->url = url;

        // With followRedirects off, a 302 is judged like any other status, and the default rule
        // rejects it.
        if (request->followRedirects) {
            // The optional tells a missing Location from an empty one.
            std::optional<QByteArray> location;
            if (response->headers.contains("Location")) {
                location = response->headers.value("Location");
            }
            const RedirectStep step =
                decideRedirect(hopResult.status, location, method, hop, options_.maxRedirects, url);
            if (step.action == RedirectStep::Action::Fail) {
                throw HttpFailure(HttpFailureKind::BadResponse, request, response, step.message);
            }
            if (step.action == RedirectStep::Action::Follow) {
                url = step.url;
                method = step.method;
                // Once dropped, the body stays dropped, even if a later step says keepBody. Until
                // then body is copied into each hop, not moved, so the next one can send it again.
                hasBody = hasBody && step.keepBody;
                continue;
            }
        }

        // Judged before decoding, so a rejected answer with broken JSON is reported for its
        // status. The exchange applies the same rule to choose between streaming and buffering,
        // which is why a rejected Stream request has a body to decode here.
        const bool accepted = validate(hopResult.status);
        if (!accepted) {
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
                // An empty body is accepted as null whatever its Content-Type, as with a 204.
                if (hopResult.body.isEmpty()) {
                    response->data = nullptr;
                } else if (auto value = parseJsonBody(hopResult.body)) {
                    // Parsing is tried before the label is looked at: JSON sent as text/plain is
                    // still decoded.
                    response->data = std::move(*value);
                } else if (isJsonContentType(contentType)) {
                    // The raw text is stored before the throw so that the failure shows what
                    // arrived.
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
            // The chunks went to onChunk during the exchange; only status and headers are left to
            // return.
            case ResponseType::Stream:
                break;
        }
        co_return std::move(*response);
    }
}

}  // namespace vorelune
