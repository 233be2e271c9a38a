#pragma once

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "core/http/http_failure.h"
#include "core/utils/clock.h"

namespace vorelune {

// The repositories' own retry of a gateway that is briefly down, on top of the
// shared client's resends: each attempt is one whole call of a REST client.
inline constexpr int kGatewayRetryAttempts = 3;
// The wait after attempt n is n times this.
inline constexpr std::chrono::milliseconds kGatewayRetryStep{250};

// A server answer of 502, 503 or 504. A failure without an answer (refused,
// timed out) is not one: the shared client already deals with those.
bool isTransientGatewayFailure(const HttpFailure& failure);

// Runs `action` up to three times while it fails with an answer of status
// 502, 503 or 504, waiting 250 ms, then 500 ms, on `clock`. The last failure,
// and any other (no answer, a time-out, another status, an unreadable
// record), is rethrown unchanged.
template <typename T>
QCoro::Task<T> withTransientRetry(std::shared_ptr<Clock> clock,
                                  std::function<QCoro::Task<T>()> action) {
    for (int attempt = 1;; ++attempt) {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await action();
                co_return;
            } else {
                T result = co_await action();
                co_return result;
            }
        } catch (const HttpFailure& failure) {
            if (attempt >= kGatewayRetryAttempts || !isTransientGatewayFailure(failure)) {
                throw;
            }
        }
        co_await clock->sleep(attempt * kGatewayRetryStep);
    }
}

}  // namespace vorelune
