#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "core/http/http_exchange.h"
#include "core/http/http_failure.h"
#include "core/http/http_headers.h"
#include "core/http/http_response.h"
#include "core/http/interceptor.h"
#include "core/http/request_options.h"
#include "core/utils/clock.h"

class QNetworkAccessManager;

namespace vorelune {

// Base options of a client; a request may override the time-outs, the status
// rule and the body cap. A zero time-out means none.
struct HttpClientOptions {
    using Ms = std::chrono::milliseconds;

    // Joined in front of every relative request path; empty: paths are URLs.
    QString baseUrl;
    HttpHeaders headers;
    // Setting up a connection for a request, TLS included, until the request
    // is sent. A request that reuses an open connection has no such phase.
    Ms connectTimeout{0};
    // Once connected, until the whole request body is written. Only requests
    // with a body are concerned.
    Ms sendTimeout{0};
    // The longest silence allowed from the server once the request is out:
    // before the status line and between two pieces of the body. A slow body
    // that keeps coming is never cut off.
    Ms receiveTimeout{0};
    // Accepted statuses; unset: 200 to 299.
    std::function<bool(int status)> validateStatus;
    // Cap on a buffered answer body: reading stops as soon as more arrives
    // (or the answer announces more) and the request fails as a bad response.
    // Streamed bodies are not counted. A few MiB hold any ordinary answer; a
    // request that needs more says so (RequestOptions::maxBodyBytes).
    qint64 maxBodyBytes = 8 * 1024 * 1024;
    // Redirect hops followed before giving up with a bad response.
    int maxRedirects = 5;
};

// The HTTP client of the app: one QNetworkAccessManager, base options, JSON
// bodies and answers, and an ordered chain of interceptors around every
// exchange. Redirects are followed here so that credential headers only go to
// the trusted origin (the base URL's, or the first URL's without a base URL).
//
// Create it with create(): every request keeps the client alive until it is
// over, so a client that its owner drops still finishes what is under way.
// Interceptors are owned by the client and may hold a plain reference to it.
class HttpClient : public std::enable_shared_from_this<HttpClient> {
    struct Passkey {};

public:
    static std::shared_ptr<HttpClient> create(HttpClientOptions options = {},
                                              std::shared_ptr<Clock> clock = nullptr);
    HttpClient(Passkey, HttpClientOptions options, std::shared_ptr<Clock> clock);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    const HttpClientOptions& options() const { return options_; }
    Clock& clock() const { return *clock_; }

    // Appends to the chain; requests already under way keep the chain they started with.
    void addInterceptor(std::shared_ptr<Interceptor> interceptor);
    const std::vector<std::shared_ptr<Interceptor>>& interceptors() const { return interceptors_; }

    // Makes a request description from `options` and sends it through the chain.
    // Throws HttpFailure (or whatever an interceptor threw).
    QCoro::Task<HttpResponse> request(RequestOptions options);
    // Sends this description (again) through the whole chain: a replay or a
    // retry. Flags and headers written into it earlier stay.
    QCoro::Task<HttpResponse> fetch(std::shared_ptr<RequestOptions> request);

    // After this, every request, a retry waiting for its turn included, fails
    // at once with a cancellation: the container that made the client is gone.
    void close() { closed_ = true; }
    bool closed() const { return closed_; }

    QCoro::Task<HttpResponse> get(QString path, QList<QPair<QString, QString>> query = {});
    QCoro::Task<HttpResponse> post(QString path, nlohmann::ordered_json data);
    QCoro::Task<HttpResponse> put(QString path, nlohmann::ordered_json data);
    QCoro::Task<HttpResponse> patch(QString path, nlohmann::ordered_json data);
    QCoro::Task<HttpResponse> httpDelete(QString path);

private:
    // Fills what the description leaves to the client (base URL, default
    // headers, time-outs, JSON content type).
    void compose(RequestOptions& request) const;
    // The exchange itself, redirects included, without interceptors.
    QCoro::Task<HttpResponse> send(std::shared_ptr<RequestOptions> request);

    HttpClientOptions options_;
    std::shared_ptr<Clock> clock_;
    std::unique_ptr<QNetworkAccessManager> network_;
    LiveExchanges live_;
    std::vector<std::shared_ptr<Interceptor>> interceptors_;
    bool closed_ = false;
};

}  // namespace vorelune
