#pragma once

#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "core/utils/clock.h"
#include "support/async.h"

namespace vorelune::test {

// How a call ended, and the waits it went through on the virtual clock.
template <typename T>
struct ClockedRun {
    std::unique_ptr<T> value;
    std::exception_ptr error;
    std::vector<std::chrono::milliseconds> waits;

    // The error it ended with, when it is an E.
    template <typename E>
    std::optional<E> errorAs() const {
        try {
            if (error) {
                std::rethrow_exception(error);
            }
        } catch (const E& e) {
            return e;
        } catch (...) {
        }
        return std::nullopt;
    }
    template <typename E>
    bool failedWith() const {
        return errorAs<E>().has_value();
    }
};

// Runs `task` with real I/O, jumping the virtual clock over every wait of at
// most `longestJump` (retry back-offs) but never over a request time-out, which
// are all seconds long. `Run` is ClockedRun<T> or a type derived from it.
template <typename Run, typename T>
Run runJumpingClock(VirtualClock& clock, QCoro::Task<T> task, std::chrono::milliseconds timeout,
                    std::chrono::milliseconds longestJump) {
    struct State {
        Run run;
        bool done = false;
    };
    // Shared: a run that times out leaves its coroutine writing into live memory.
    auto state = std::make_shared<State>();
    [](QCoro::Task<T> task, std::shared_ptr<State> state) -> QCoro::Task<> {
        try {
            state->run.value = std::make_unique<T>(co_await std::move(task));
        } catch (...) {
            state->run.error = std::current_exception();
        }
        state->done = true;
    }(std::move(task), state);
    auto shortWaitPending = [&clock, longestJump] {
        const auto next = clock.nextDueIn();
        return next && *next <= longestJump;
    };
    QDeadlineTimer deadline(timeout);
    while (!state->done) {
        const std::chrono::milliseconds remaining(std::max<qint64>(deadline.remainingTime(), 0));
        if (!processUntil([&] { return state->done || shortWaitPending(); }, remaining)) {
            throw TimedOut();
        }
        if (!state->done) {
            state->run.waits.push_back(*clock.nextDueIn());
            clock.advanceToNext();
        }
    }
    return std::move(state->run);
}

// Lets what a test left waiting on `clock` (retry waits, request time-outs,
// scripted fetches) come to its end, so that no coroutine is still suspended,
// holding what it owns, when the program exits: moves the clock a minute
// forward, a second at a time, running the event loop in between.
inline void finishPendingWork(VirtualClock& clock) {
    for (int second = 0; second < 60; ++second) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        clock.advance(std::chrono::seconds(1));
    }
    QCoreApplication::processEvents();
}

}  // namespace vorelune::test
