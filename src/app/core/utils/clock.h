#pragma once

#include <QDateTime>
#include <QtGlobal>
#include <chrono>
#include <coroutine>
#include <functional>
#include <map>
#include <memory>

#include <qcoro/qcorotask.h>

namespace vorelune {

class Clock;

// A running one-shot or periodic timer. Destroying (or cancelling) it stops it;
// a callback never runs after that.
class Timer {
public:
    Timer() = default;
    ~Timer();
    Timer(Timer&&) noexcept;
    Timer& operator=(Timer&&) noexcept;
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void cancel();
    bool isActive() const;

    struct Impl {
        virtual ~Impl() = default;
        virtual void cancel() = 0;
        virtual bool isActive() const = 0;
    };
    explicit Timer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

private:
    std::unique_ptr<Impl> impl_;
};

// The one source of time for the app: wall-clock reads, timers and sleeps all
// go through it so that tests can run them on virtual time.
class Clock {
public:
    using Ms = std::chrono::milliseconds;
    virtual ~Clock() = default;

    // Milliseconds since the Unix epoch.
    virtual qint64 nowMs() const = 0;
    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }

    [[nodiscard]] virtual Timer singleShot(Ms delay, std::function<void()> callback) = 0;
    [[nodiscard]] virtual Timer periodic(Ms interval, std::function<void()> callback) = 0;

    // Suspends the calling coroutine for `delay` on this clock.
    QCoro::Task<> sleep(Ms delay);
};

// Real time: the system clock and QTimer on the running event loop.
class SystemClock final : public Clock {
public:
    qint64 nowMs() const override;
    Timer singleShot(Ms delay, std::function<void()> callback) override;
    Timer periodic(Ms interval, std::function<void()> callback) override;
};

// Virtual time for tests: nothing happens until the test advances the clock,
// then due timers fire in order of due time (ties in order of creation).
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(qint64 startMs = 1'700'000'000'000);
    ~VirtualClock() override;

    qint64 nowMs() const override { return nowMs_; }
    Timer singleShot(Ms delay, std::function<void()> callback) override;
    Timer periodic(Ms interval, std::function<void()> callback) override;

    // Moves time forward by `by`, firing every timer that falls due on the way.
    void advance(Ms by);
    // Jumps to the next due timer and fires it; false when none is pending.
    bool advanceToNext();
    int pendingTimers() const { return static_cast<int>(queue_.size()); }
    // Delay until the next due timer, if any.
    std::optional<Ms> nextDueIn() const;

private:
    struct Entry;
    struct Handle;
    friend struct Handle;
    using Key = std::pair<qint64, quint64>;  // due time, creation order
    Timer schedule(Ms delay, std::function<void()> callback, bool periodic);
    void fire(std::map<Key, std::shared_ptr<Entry>>::iterator it);

    qint64 nowMs_;
    quint64 sequence_ = 0;
    std::map<Key, std::shared_ptr<Entry>> queue_;
};

}  // namespace vorelune
