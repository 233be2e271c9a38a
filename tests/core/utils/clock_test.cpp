/*
 * Checks the virtual clock, on which timers fire and sleeps end just when a test advances it, and
 * at the end one real sleep of the system clock. Callbacks record nowMs(), which shows the time a
 * timer was due and not the end of the advance.
 */
#include "core/utils/clock.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/async.h"

using namespace std::chrono_literals;
using vorelune::Timer;
using vorelune::VirtualClock;

TEST(VirtualClockTest, FiresTimersInDueOrderAndOnlyWhenAdvanced) {
    VirtualClock clock(1000);
    std::vector<std::pair<int, qint64>> fired;
    // Created first but due last, at 1300, so creation order alone can't pass.
    Timer late = clock.singleShot(300ms, [&] { fired.push_back({3, clock.nowMs()}); });
    Timer early = clock.singleShot(100ms, [&] { fired.push_back({1, clock.nowMs()}); });
    Timer tie = clock.singleShot(100ms, [&] { fired.push_back({2, clock.nowMs()}); });

    clock.advance(99ms);
    EXPECT_TRUE(fired.empty());
    clock.advance(1ms);
    // Goes from 1100 to 2100 in one step, yet the callback must read 1300.
    clock.advance(1s);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[0], (std::pair<int, qint64>{1, 1100}));
    EXPECT_EQ(fired[1], (std::pair<int, qint64>{2, 1100}));
    EXPECT_EQ(fired[2], (std::pair<int, qint64>{3, 1300}));
    EXPECT_EQ(clock.nowMs(), 2100);
    EXPECT_FALSE(late.isActive());
}

TEST(VirtualClockTest, PeriodicTimerRepeatsUntilCancelledEvenFromItsOwnCallback) {
    VirtualClock clock;
    int ticks = 0;
    Timer timer;
    // Declared beforehand so that the callback can refer to it.
    timer = clock.periodic(2s, [&] {
        if (++ticks == 3) {
            timer.cancel();
        }
    });
    // Ticks fall at 2 s and 4 s. The third, at 6 s, cancels the timer in the middle of the next
    // advance.
    clock.advance(5s);
    EXPECT_EQ(ticks, 2);
    clock.advance(10s);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(VirtualClockTest, DestroyedTimerNeverFires) {
    VirtualClock clock;
    bool fired = false;
    {
        Timer t = clock.singleShot(10ms, [&] { fired = true; });
    }
    clock.advance(1s);
    EXPECT_FALSE(fired);
}

TEST(VirtualClockTest, SleepResumesCoroutineAtVirtualTime) {
    VirtualClock clock(0);
    qint64 resumedAt = -1;
    auto task = [](VirtualClock& c, qint64& at) -> QCoro::Task<> {
        co_await c.sleep(45s);
        at = c.nowMs();
    }(clock, resumedAt);
    // The coroutine has already run up to its sleep when the call returns.
    EXPECT_EQ(clock.nextDueIn(), std::optional<VirtualClock::Ms>(45s));
    clock.advance(44s);
    EXPECT_EQ(resumedAt, -1);
    clock.advance(1s);
    EXPECT_EQ(resumedAt, 45'000);
}

TEST(SystemClockTest, SleepWaitsOnTheEventLoop) {
    vorelune::SystemClock clock;
    const qint64 start = clock.nowMs();
    vorelune::test::await(clock.sleep(30ms));
    // Lets the sleep end one millisecond early.
    EXPECT_GE(clock.nowMs() - start, 29);
}
