#pragma once

#include <chrono>

#include "core/http/interceptor.h"

namespace vorelune {

class HttpClient;

// Retries idempotent requests (GET, HEAD, OPTIONS) after a gateway status
// (502, 503, 504), a connection error or a connect or receive time-out. The
// retry goes through the whole chain of the client again, so a second retry
// happens inside the first; the count lives in the request's "retry_count"
// flag. When a retry fails, the failure of the attempt it replaced is the one
// passed on. Waits go through the client's clock.
class RetryInterceptor final : public Interceptor {
public:
    static constexpr int kDefaultMaxRetries = 2;
    static constexpr std::chrono::milliseconds kDefaultBaseDelay{250};

    // `client` owns this interceptor and so outlives it.
    explicit RetryInterceptor(HttpClient& client, int maxRetries = kDefaultMaxRetries,
                              std::chrono::milliseconds baseDelay = kDefaultBaseDelay);

    QCoro::Task<InterceptorAction> onError(HttpFailure failure) override;

    // Whether this failure may be retried, retries left aside.
    static bool isRetryable(const HttpFailure& failure);

private:
    HttpClient& client_;
    int maxRetries_;
    std::chrono::milliseconds baseDelay_;
};

}  // namespace vorelune
