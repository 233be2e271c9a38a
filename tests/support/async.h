#pragma once

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vorelune::test {

using namespace std::chrono_literals;

// Runs the event loop until `done` holds or `timeout` passes; false on timeout.
inline bool processUntil(const std::function<bool()>& done,
                         std::chrono::milliseconds timeout = 10s) {
    QDeadlineTimer deadline(timeout);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// Runs the event loop for `duration`.
inline void processFor(std::chrono::milliseconds duration) {
    processUntil([] { return false; }, duration);
}

struct TimedOut : std::runtime_error {
    TimedOut() : std::runtime_error("asynchronous test step timed out") {}
};

namespace detail {
// The result lives behind a unique_ptr: GCC 12 warns (maybe-uninitialized) on
// an optional<T> written from a coroutine for some T at -O2.
template <typename T>
QCoro::Task<> drive(QCoro::Task<T> task, std::unique_ptr<T>* out, std::exception_ptr* error,
                    bool* done) {
    try {
        *out = std::make_unique<T>(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}
inline QCoro::Task<> driveVoid(QCoro::Task<> task, std::exception_ptr* error, bool* done) {
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}
}  // namespace detail

// Awaits a task from synchronous test code, rethrowing what it throws.
// Fails the test (by throwing TimedOut) when it does not finish in time.
template <typename T>
T await(QCoro::Task<T> task, std::chrono::milliseconds timeout = 10s) {
    // Heap state: if the test times out, the still-running coroutine keeps
    // writing into memory that stays valid.
    auto* out = new std::unique_ptr<T>;
    auto* error = new std::exception_ptr;
    auto* done = new bool(false);
    detail::drive<T>(std::move(task), out, error, done);
    if (!processUntil([done] { return *done; }, timeout)) {
        throw TimedOut();
    }
    std::unique_ptr<T> result = std::move(*out);
    std::exception_ptr err = *error;
    delete out;
    delete error;
    delete done;
    if (err) {
        std::rethrow_exception(err);
    }
    return std::move(*result);
}

inline void await(QCoro::Task<> task, std::chrono::milliseconds timeout = 10s) {
    auto* error = new std::exception_ptr;
    auto* done = new bool(false);
    detail::driveVoid(std::move(task), error, done);
    if (!processUntil([done] { return *done; }, timeout)) {
        throw TimedOut();
    }
    std::exception_ptr err = *error;
    delete error;
    delete done;
    if (err) {
        std::rethrow_exception(err);
    }
}

}  // namespace vorelune::test
