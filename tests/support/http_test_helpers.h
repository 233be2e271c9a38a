#pragma once

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <stdexcept>

#include "core/api/api_exception.h"
#include "core/api/http_client.h"
#include "core/api/http_failure.h"
#include "support/async.h"

namespace vorelune::test {

struct NoFailure : std::runtime_error {
    NoFailure() : std::runtime_error("the request succeeded where a failure was expected") {}
};

// Awaits a request that must fail with an HttpFailure and returns it.
template <typename T>
HttpFailure awaitFailure(QCoro::Task<T> task, std::chrono::milliseconds timeout = 10s) {
    try {
        await(std::move(task), timeout);
    } catch (const HttpFailure& failure) {
        return failure;
    }
    throw NoFailure();
}

// The ApiException carried by a failure, or null.
inline const ApiException* apiErrorOf(const HttpFailure& failure) {
    return resolveApiException(failure);
}

}  // namespace vorelune::test
