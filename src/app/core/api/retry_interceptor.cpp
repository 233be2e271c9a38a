#include "core/api/retry_interceptor.h"

#include "core/api/request_flags.h"
#include "core/http/http_client.h"
#include "core/http/http_log.h"

namespace vorelune {

RetryInterceptor::RetryInterceptor(HttpClient& client, int maxRetries,
                                   std::chrono::milliseconds baseDelay)
    : client_(client), maxRetries_(maxRetries), baseDelay_(baseDelay) {}

bool RetryInterceptor::isRetryable(const HttpFailure& failure) {
    const QByteArray method = failure.request() ? failure.request()->method.toUpper() : "";
    if (method != "GET" && method != "HEAD" && method != "OPTIONS") {
        return false;
    }
    const int status = failure.statusCode();
    if (status == 502 || status == 503 || status == 504) {
        return true;
    }
    // A send time-out is not retried: the server may have the request already.
    switch (failure.kind()) {
        case HttpFailureKind::ConnectionError:
        case HttpFailureKind::ConnectTimeout:
        case HttpFailureKind::ReceiveTimeout:
            return true;
        default:
            return false;
    }
}

QCoro::Task<InterceptorAction> RetryInterceptor::onError(HttpFailure failure) {
    const auto request = failure.request();
    if (!request) {
        co_return InterceptorAction::next();
    }
    const int count = request->intFlag(request_flags::kRetryCount);
    // A closed client sends nothing more: no wait for a retry that would fail.
    if (client_.closed() || count >= maxRetries_ || !isRetryable(failure)) {
        co_return InterceptorAction::next();
    }
    request->extra[request_flags::kRetryCount] = count + 1;
    const auto delay = baseDelay_ * (count + 1);
    qCDebug(lcHttp) << "retry" << count + 1 << "in" << delay.count() << "ms after"
                    << toString(failure.kind());
    // The client (and so this interceptor) is kept alive by the request under way.
    HttpClient& client = client_;
    co_await client.clock().sleep(delay);

    std::optional<HttpResponse> answer;
    try {
        answer = co_await client.fetch(request);
    } catch (...) {
        // Whatever the retry met, the caller hears about the first failure.
    }
    if (answer) {
        co_return InterceptorAction::resolve(std::move(*answer));
    }
    co_return InterceptorAction::next();
}

}  // namespace vorelune
