/*
 * Runs timers and coroutine sleeps either on Qt's event loop or on a queue of virtual due times. A
 * Timer owns one Impl, whose cancel() withdraws the pending callback. Clock::sleep() is built on
 * singleShot(), so it behaves alike on both clocks. In the virtual clock schedule() fills queue_,
 * while advance() and advanceToNext() take entries out through fire().
 */
#include "core/utils/clock.h"

#include <QPointer>
#include <QTimer>

namespace vorelune {

Timer::~Timer() { cancel(); }
Timer::Timer(Timer&&) noexcept = default;
Timer& Timer::operator=(Timer&& other) noexcept {
    if (this != &other) {
        // Cancelled explicitly because dropping a virtual Handle does not unqueue its entry:
        // without this the replaced timer would still fire.
        cancel();
        impl_ = std::move(other.impl_);
    }
    return *this;
}

void Timer::cancel() {
    if (impl_) {
        impl_->cancel();
        impl_.reset();
    }
}

bool Timer::isActive() const { return impl_ && impl_->isActive(); }

namespace {

// Resumes the awaiting coroutine from a timer callback. The timer lives in the
// coroutine frame: destroying the frame cancels the timer, so a sleep never
// resumes a dead coroutine. The awaiter owns nothing itself (GCC 12 may
// destroy an awaiter temporary twice).
struct SleepAwaiter {
    Clock* clock;
    Clock::Ms delay;
    Timer* timer;

    // Even a zero delay suspends, so the rest of the coroutine resumes from a timer callback.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        *timer = clock->singleShot(delay, [handle] { handle.resume(); });
    }
    void await_resume() noexcept {}
};

class QtTimerImpl final : public Timer::Impl {
public:
    QtTimerImpl(Clock::Ms delay, std::function<void()> callback, bool periodic)
        : timer_(new QTimer) {
        timer_->setSingleShot(!periodic);
        timer_->setTimerType(Qt::PreciseTimer);
        timer_->setInterval(delay);
        QObject::connect(timer_, &QTimer::timeout, timer_,
                         [cb = std::move(callback)] { cb(); });
        timer_->start();
    }
    ~QtTimerImpl() override { cancel(); }
    void cancel() override {
        // deleteLater: the timer may be cancelled from inside its own callback.
        if (timer_) {
            timer_->stop();
            timer_->deleteLater();
            timer_ = nullptr;
        }
    }
    bool isActive() const override { return timer_ && timer_->isActive(); }

private:
    QPointer<QTimer> timer_;
};

}  // namespace

QCoro::Task<> Clock::sleep(Ms delay) {
    Timer timer;
    co_await SleepAwaiter{this, delay, &timer};
}

qint64 SystemClock::nowMs() const { return QDateTime::currentMSecsSinceEpoch(); }

Timer SystemClock::singleShot(Ms delay, std::function<void()> callback) {
    return Timer(std::make_unique<QtTimerImpl>(delay, std::move(callback), false));
}

Timer SystemClock::periodic(Ms interval, std::function<void()> callback) {
    return Timer(std::make_unique<QtTimerImpl>(interval, std::move(callback), true));
}

struct VirtualClock::Entry {
    std::function<void()> callback;
    qint64 interval = 0;
    bool periodic = false;
    bool cancelled = false;
};

struct VirtualClock::Handle final : Timer::Impl {
    std::weak_ptr<Entry> entry;
    VirtualClock* clock;
    Handle(std::weak_ptr<Entry> e, VirtualClock* c) : entry(std::move(e)), clock(c) {}
    void cancel() override {
        // The queue owns the entry, so once a one-shot has finished or the clock is gone the lock
        // fails and `clock` is not touched.
        auto e = entry.lock();
        if (!e) {
            return;
        }
        e->cancelled = true;
        // Searched by entry, not by key, since a periodic timer gets a new key at each firing.
        std::erase_if(clock->queue_, [&](const auto& kv) { return kv.second == e; });
    }
    bool isActive() const override {
        auto e = entry.lock();
        return e && !e->cancelled;
    }
};

VirtualClock::VirtualClock(qint64 startMs) : nowMs_(startMs) {}
VirtualClock::~VirtualClock() = default;

Timer VirtualClock::schedule(Ms delay, std::function<void()> callback, bool periodic) {
    auto entry = std::make_shared<Entry>();
    entry->callback = std::move(callback);
    // A periodic interval is at least 1 ms; with 0 the entry would requeue at the same due time
    // and advance() would never end.
    entry->interval = std::max<qint64>(delay.count(), periodic ? 1 : 0);
    entry->periodic = periodic;
    queue_.emplace(Key{nowMs_ + std::max<qint64>(delay.count(), 0), sequence_++}, entry);
    return Timer(std::make_unique<Handle>(entry, this));
}

Timer VirtualClock::singleShot(Ms delay, std::function<void()> callback) {
    return schedule(delay, std::move(callback), false);
}

Timer VirtualClock::periodic(Ms interval, std::function<void()> callback) {
    return schedule(interval, std::move(callback), true);
}

void VirtualClock::fire(std::map<Key, std::shared_ptr<Entry>>::iterator it) {
    auto entry = it->second;
    nowMs_ = std::max(nowMs_, it->first.first);
    queue_.erase(it);
    if (entry->periodic) {
        // Requeued before the callback runs, so that a callback cancelling its own timer also
        // removes the next firing.
        queue_.emplace(Key{nowMs_ + entry->interval, sequence_++}, entry);
    } else {
        // Marked now so that isActive() is already false inside the one-shot's own callback, while
        // `entry` is still alive.
        entry->cancelled = true;
    }
    // Copy: the callback may cancel or destroy its own timer.
    auto callback = entry->callback;
    callback();
}

void VirtualClock::advance(Ms by) {
    // Fixed before the loop, so timers that callbacks add within the window fire too. From time 0,
    // a 100 ms periodic timer under advance(250) fires at 100 and 200 and stays queued for 300.
    const qint64 target = nowMs_ + by.count();
    while (!queue_.empty() && queue_.begin()->first.first <= target) {
        fire(queue_.begin());
    }
    // A callback may itself have advanced the clock past `target`, and `by` may be negative; time
    // must not run backwards.
    nowMs_ = std::max(nowMs_, target);
}

bool VirtualClock::advanceToNext() {
    if (queue_.empty()) {
        return false;
    }
    // Fires one entry only: others due at the same millisecond need further calls.
    fire(queue_.begin());
    return true;
}

std::optional<Clock::Ms> VirtualClock::nextDueIn() const {
    if (queue_.empty()) {
        return std::nullopt;
    }
    return Ms(queue_.begin()->first.first - nowMs_);
}

}  // namespace vorelune
