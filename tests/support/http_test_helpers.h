#pragma once

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <QDeadlineTimer>
#include <QString>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "core/api/api_exception.h"
#include "core/api/http_client.h"
#include "core/api/http_failure.h"
#include "core/utils/clock.h"
#include "support/async.h"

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
struct VirtualRun {
    std::optional<T> value;
    std::exception_ptr error;
    std::vector<std::chrono::milliseconds> waits;

    // The HttpFailure it ended with (throws NoFailure when it did not fail so).
    HttpFailure failure() const {
        try {
            if (error) {
                std::rethrow_exception(error);
            }
        } catch (const HttpFailure& failure) {
            return failure;
        } catch (...) {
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
    struct State {
        VirtualRun<T> run;
        bool done = false;
    };
    // Shared: a run that times out leaves its coroutine writing into live memory.
    auto state = std::make_shared<State>();
    [](QCoro::Task<T> task, std::shared_ptr<State> state) -> QCoro::Task<> {
        try {
            state->run.value.emplace(co_await std::move(task));
        } catch (...) {
            state->run.error = std::current_exception();
        }
        state->done = true;
    }(std::move(task), state);
    QDeadlineTimer deadline(timeout);
    while (!state->done) {
        const auto remaining = std::chrono::milliseconds(deadline.remainingTime());
        if (!processUntil([&] { return state->done || clock.pendingTimers() > 0; },
                          std::max(remaining, std::chrono::milliseconds(0)))) {
            throw TimedOut();
        }
        if (!state->done) {
            state->run.waits.push_back(*clock.nextDueIn());
            clock.advanceToNext();
        }
    }
    return std::move(state->run);
}

}  // namespace vorelune::test
