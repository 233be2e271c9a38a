#pragma once

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <QString>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "core/api/api_exception.h"
#include "core/http/http_client.h"
#include "core/http/http_failure.h"
#include "core/utils/clock.h"
#include "support/async.h"
#include "support/virtual_clock_run.h"

// Readable QStrings in test failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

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

// The outcome of a task run on virtual time, with every wait it went through.
template <typename T>
struct VirtualRun : ClockedRun<T> {
    // The HttpFailure it ended with (throws NoFailure when it did not fail so).
    HttpFailure failure() const {
        if (auto failure = this->template errorAs<HttpFailure>()) {
            return *failure;
        }
        throw NoFailure();
    }
};

// Runs `task` letting real I/O happen, and whenever a timer of `clock` is
// pending jumps straight to it (a retry wait, a time-out of a request that
// the server leaves unanswered). Fails with TimedOut after `timeout` of real time.
template <typename T>
VirtualRun<T> runOnVirtualTime(VirtualClock& clock, QCoro::Task<T> task,
                               std::chrono::milliseconds timeout = 10s) {
    return runJumpingClock<VirtualRun<T>>(clock, std::move(task), timeout,
                                          std::chrono::milliseconds::max());
}

}  // namespace vorelune::test
