/*
 * Fetches the bootstrap document over HTTP, retries gateway failures, then falls back to the last
 * document read or the defaults. The member functions only hand their shared pointers to free
 * coroutines, which take them by value and so keep them alive while suspended. Retrying sits
 * inside the fallback, which therefore sees a gateway failure only once the attempts are used up.
 */
#include "features/bootstrap/data/bootstrap_repository.h"

#include <utility>

#include "core/api/clients/rest_call.h"
#include "core/http/http_failure.h"
#include "core/http/request_options.h"

namespace vorelune {

namespace {

// Calls `call` afresh for each attempt, as every try needs its own request and task.
QCoro::Task<Json> withTransientRetry(std::shared_ptr<Clock> clock,
                                     std::function<QCoro::Task<Json>()> call) {
    for (int attempt = 1;; ++attempt) {
        try {
            Json answer = co_await call();
            co_return answer;
        } catch (const HttpFailure& failure) {
            // Attempts count from 1, so with a limit of three the third failure leaves at once,
            // without a wait.
            if (attempt >= BootstrapRepository::kMaxAttempts ||
                !BootstrapRepository::isTransientStatus(failure.statusCode())) {
                throw;
            }
        }
        // Waits outside the handler, because C++ does not allow co_await inside a catch block.
        co_await clock->sleep(attempt * BootstrapRepository::kRetryStep);
    }
}

QCoro::Task<BootstrapConfig> fetchBootstrap(std::shared_ptr<HttpClient> client,
                                            std::shared_ptr<Clock> clock,
                                            std::shared_ptr<std::optional<BootstrapConfig>> last) {
    // A named local: GCC 12 mishandles a lambda temporary that owns something
    // inside a co_await expression (the capture came out empty).
    std::function<QCoro::Task<Json>()> call = [client] {
        return rest::fetch(client, RequestOptions("GET", BootstrapRepository::kBootstrapPath));
    };
    // Still empty after the try only when the retries ended in a gateway failure.
    std::optional<Json> answer;
    try {
        answer = co_await withTransientRetry(std::move(clock), std::move(call));
    } catch (const HttpFailure& failure) {
        if (!BootstrapRepository::isTransientStatus(failure.statusCode())) {
            throw;
        }
    }
    if (!answer) {
        // The server is there but its gateway is not: start with what we know.
        co_return last->value_or(BootstrapConfig::defaults());
    }
    const std::string request = "GET " + BootstrapRepository::kBootstrapPath.toStdString();
    // Parsed before it is remembered: a malformed document throws here and leaves the previous one
    // in place.
    BootstrapConfig config = BootstrapConfig::fromJson(rest::requireObject(*answer, request));
    *last = config;
    co_return config;
}

}  // namespace

BootstrapRepository::BootstrapRepository(std::shared_ptr<HttpClient> client,
                                         std::shared_ptr<Clock> clock)
    : client_(std::move(client)),
      clock_(std::move(clock)),
      last_(std::make_shared<std::optional<BootstrapConfig>>()) {}

QCoro::Task<BootstrapConfig> BootstrapRepository::fetch() const {
    return fetchBootstrap(client_, clock_, last_);
}

QCoro::Task<Json> BootstrapRepository::_withTransientRetry(
    std::function<QCoro::Task<Json>()> call) const {
    return withTransientRetry(clock_, std::move(call));
}

bool BootstrapRepository::isTransientStatus(int status) {
    return status == 502 || status == 503 || status == 504;
}

}  // namespace vorelune
