/*
 * Runs the session keep-alive in a real provider container, against a loopback server and on
 * virtual time. The keep-alive arms a timer on the clock for 45 s before the stored expiry, the
 * timer starts a refresh over HTTP, and the outcome either arms the next timer or clears the
 * session and raises the login flag. The tests move the clock by hand but must also run the event
 * loop, because the HTTP exchange happens in real time. A refresh must be settled before the
 * settings or the timers are looked at.
 */
#include <gtest/gtest.h>

#include "app.h"
#include "app_screens.h"
#include "core/di/container.h"
#include "core/session/auth_refresh_service_provider.h"
#include "core/session/session_controller.h"
#include "core/settings/auth_token_provider.h"
#include "core/settings/settings_repository_provider.h"
#include "core/utils/clock_provider.h"
#include "features/bootstrap/providers/bootstrap_provider.h"
#include "session_test_support.h"
#include "support/screen_overrides.h"

using namespace vorelune;
using namespace vorelune::test;

namespace {

using Ms = std::chrono::milliseconds;

// Adds the container to the stored session of the base fixture. The session has to be seeded
// before startKeepAlive, since the keep-alive times itself from what is stored when it is built.
class SessionKeepAliveTest : public SessionTest {
protected:
    // The container goes here, while the server, clock, store and settings that its providers use
    // are still alive.
    void TearDown() override { container.reset(); }

    // Starts the keep-alive as the root view does.
    void startKeepAlive() {
        // The fixture's settings and clock replace the app's own, so that the keep-alive sees the
        // seeded session and its timers wait for advance().
        container = std::make_unique<di::Container>(std::vector<di::Override>{
            di::overrideWithValue(settingsRepositoryProvider, settings),
            di::overrideWithValue(clockProvider, std::shared_ptr<Clock>(clock))});
        container->read(sessionKeepAliveProvider);
        // The flag is gathered with |= so that a raise is remembered even if the flag falls again
        // before the test looks.
        loginFlag = container->listen(requireLoginProvider,
                                      [this](const auto&, bool next) { loginRaised |= next; });
    }

    std::shared_ptr<AuthRefreshService> service() {
        return container->read(authRefreshServiceProvider);
    }

    // Lets a refresh started by the timer run to its end.
    void settle() {
        // This must follow a wait for the request to reach the server. Before the refresh has
        // begun, isRefreshing() is already false and the wait would end at once.
        ASSERT_TRUE(processUntil([this] { return !service()->isRefreshing(); }));
        // The condition never holds, so this just runs the event loop for 20 ms, letting whatever
        // follows the end of the refresh, such as arming the next timer, take place.
        processUntil([] { return false; }, 20ms);
    }

    std::unique_ptr<di::Container> container;
    di::Subscription loginFlag;
    bool loginRaised = false;
};

TEST_F(SessionKeepAliveTest, RefreshesFortyFiveSecondsBeforeExpiryAndFollowsTheNewToken) {
    seedSession(QStringLiteral("a0"), QStringLiteral("r0"), 10 * kMinute);
    server.on("POST", "/api/auth/refresh", tokenReply("a1", "r1", 3600));
    startKeepAlive();

    EXPECT_EQ(clock->pendingTimers(), 1);
    EXPECT_EQ(clock->nextDueIn(), Ms(10 * kMinute - 45'000));
    // The timer is due at 600,000 - 45,000 = 555,000 ms. This stops at 554,999, and the real 50 ms
    // that follow would let a request sent too early reach the server and be counted.
    clock->advance(Ms(10 * kMinute - 45'001));
    processUntil([] { return false; }, 50ms);
    EXPECT_EQ(refreshPosts(), 0);

    clock->advance(1ms);
    ASSERT_TRUE(processUntil([this] { return refreshPosts() == 1; }));
    settle();
    EXPECT_EQ(settings->authToken(), QStringLiteral("a1"));
    EXPECT_EQ(container->read(authTokenProvider), QStringLiteral("a1"));
    // The new token rebuilt the keep-alive, timed from the new expiry.
    EXPECT_EQ(clock->pendingTimers(), 1);
    EXPECT_EQ(clock->nextDueIn(), Ms(3600'000 - 45'000));
    EXPECT_FALSE(loginRaised);
}

TEST_F(SessionKeepAliveTest, ArmsNoTimerWithoutACompleteSession) {
    const struct {
        const char* label;
        std::optional<QString> access;
        std::optional<QString> refresh;
        std::optional<qint64> expiresInMs;
    } cases[] = {
        {"no access token", std::nullopt, QString("r0"), kMinute},
        {"empty access token", QString(""), QString("r0"), kMinute},
        {"no refresh token", QString("a0"), std::nullopt, kMinute},
        {"empty refresh token", QString("a0"), QString(""), kMinute},
        {"no expiry", QString("a0"), QString("r0"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The rows share one store and seedSession leaves alone what it is not given, so a value
        // from the row before would otherwise complete this one.
        await(store.remove("auth_token"));
        await(store.remove("refresh_token"));
        await(store.remove("token_expires_at"));
        seedSession(c.access, c.refresh, c.expiresInMs);
        startKeepAlive();
        EXPECT_EQ(clock->pendingTimers(), 0);
        container.reset();
    }
}

TEST_F(SessionKeepAliveTest, ExpiryAlreadyPastFiresAtOnce) {
    seedSession(QStringLiteral("a0"), QStringLiteral("r0"), -5 * kMinute);
    server.on("POST", "/api/auth/refresh", tokenReply("a1", "r1", 3600));
    startKeepAlive();

    // The due time, five minutes and 45 s ago, is held at zero rather than going negative. The
    // timer still goes through the clock, so nothing is sent until advance() runs.
    EXPECT_EQ(clock->nextDueIn(), Ms(0));
    clock->advance(0ms);
    ASSERT_TRUE(processUntil([this] { return refreshPosts() == 1; }));
    settle();
    EXPECT_EQ(settings->authToken(), QStringLiteral("a1"));
}

TEST_F(SessionKeepAliveTest, RetriesEveryThirtySecondsWhileTheServerIsUnavailable) {
    // With 30 s left the session is already inside the 45 s margin, so the first attempt needs no
    // waiting. The token then expires during the retries and must still be kept.
    seedSession(QStringLiteral("a0"), QStringLiteral("r0"), 30'000);
    // One reply is used up per attempt: a server error, a good answer cut off within its body,
    // then a whole one. The first two count as passing trouble, not as a refusal.
    server.onSequence(
        "POST", "/api/auth/refresh",
        {Reply::empty(503), tokenReply("a1", "r1").dropMidBody(5), tokenReply("a1", "r1", 600)});
    startKeepAlive();

    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        clock->advanceToNext();
        ASSERT_TRUE(processUntil([&] { return refreshPosts() == attempt; }));
        settle();
        // Nothing is cleared; the next attempt is 30 s away.
        EXPECT_EQ(settings->authToken(), QStringLiteral("a0"));
        EXPECT_EQ(settings->refreshToken(), QStringLiteral("r0"));
        EXPECT_EQ(clock->pendingTimers(), 1);
        EXPECT_EQ(clock->nextDueIn(), Ms(30'000));
    }
    clock->advance(30s);
    ASSERT_TRUE(processUntil([&] { return refreshPosts() == 3; }));
    settle();
    EXPECT_EQ(settings->authToken(), QStringLiteral("a1"));
    // After a success the timing comes from the new expiry again: 600 s less 45 s is 555 s, not
    // another 30 s step.
    EXPECT_EQ(clock->nextDueIn(), Ms(600'000 - 45'000));
    EXPECT_FALSE(loginRaised);
}

TEST_F(SessionKeepAliveTest, InvalidSessionIsClearedAndLoginRequired) {
    const struct {
        const char* label;
        Reply reply;
    } cases[] = {
        {"refused", Reply::empty(401)},
        {"blank access token", tokenReply("  ", "r1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The expiry is counted from the clock's present time, so the second row gets a full
        // minute although the first has moved the clock.
        seedSession(QStringLiteral("a0"), QStringLiteral("r0"), kMinute);
        server.on("POST", "/api/auth/refresh", c.reply);
        loginRaised = false;
        startKeepAlive();

        clock->advanceToNext();
        // The wait is for the flag rather than for the request, because the flag comes up only
        // after the answer has been handled.
        ASSERT_TRUE(processUntil([this] { return loginRaised; }));
        EXPECT_EQ(settings->authToken(), std::nullopt);
        EXPECT_EQ(settings->refreshToken(), std::nullopt);
        EXPECT_EQ(settings->tokenExpiresAt(), std::nullopt);
        // The provider has to follow the store here; if it kept a0, its readers would go on using
        // a session that no longer exists.
        EXPECT_EQ(container->read(authTokenProvider), std::nullopt);
        EXPECT_TRUE(container->read(requireLoginProvider));
        EXPECT_EQ(clock->pendingTimers(), 0);
        container.reset();
    }
}

TEST_F(SessionKeepAliveTest, SameTokenHandedBackKeepsTheTimerGoing) {
    seedSession(QStringLiteral("a0"), QStringLiteral("r0"), kMinute);
    // The access token stays a0, so the token provider has no changed value to announce. A
    // keep-alive that was re-armed only through such a change would stop after this refresh.
    server.on("POST", "/api/auth/refresh", tokenReply("a0", "r0", 3600));
    startKeepAlive();

    clock->advanceToNext();
    ASSERT_TRUE(processUntil([this] { return refreshPosts() == 1; }));
    settle();
    EXPECT_EQ(clock->pendingTimers(), 1);
    EXPECT_EQ(clock->nextDueIn(), Ms(3600'000 - 45'000));
}

TEST_F(SessionKeepAliveTest, LongLivedTokenIsRefreshedOnTime) {
    // Sixty days are 5,184,000,000 ms, more than a signed 32-bit millisecond count can hold
    // (2,147,483,647). The wait therefore has to be split into steps, none longer than
    // kMaxTimerStep.
    const qint64 sixtyDays = 60LL * 24 * 60 * kMinute;
    seedSession(QStringLiteral("a0"), QStringLiteral("r0"), sixtyDays);
    server.on("POST", "/api/auth/refresh", tokenReply("a1", "r1", 3600));
    startKeepAlive();

    const qint64 due = kNow + sixtyDays - 45'000;
    while (clock->nowMs() < due - 1) {
        ASSERT_TRUE(clock->nextDueIn());
        ASSERT_LE(*clock->nextDueIn(), SessionController::kMaxTimerStep);
        // Goes to the next step or to 1 ms before the due time, whichever is nearer, so the loop
        // ends exactly at due - 1 and never runs past it.
        clock->advance(std::min(*clock->nextDueIn(), Ms(due - 1 - clock->nowMs())));
    }
    processUntil([] { return false; }, 20ms);
    EXPECT_EQ(refreshPosts(), 0);
    clock->advance(1ms);
    ASSERT_TRUE(processUntil([this] { return refreshPosts() == 1; }));
    settle();
    EXPECT_EQ(settings->authToken(), QStringLiteral("a1"));
}

TEST_F(SessionKeepAliveTest, StopsWhenDisposed) {
    seedSession(QStringLiteral("a0"), QStringLiteral("r0"), kMinute);
    // The delayed headers hold the refresh open long enough for the session to be cleared while it
    // is still waiting for its answer.
    server.on("POST", "/api/auth/refresh", Reply::empty(401).delayHeaders(200ms));
    startKeepAlive();
    EXPECT_EQ(clock->pendingTimers(), 1);

    // The timer fires and its refresh is under way when the user signs out.
    clock->advanceToNext();
    ASSERT_TRUE(processUntil([this] { return refreshPosts() == 1; }));
    await(settings->clearAuthSession());
    // The store was changed directly, so the provider must be told to read it again. Reading the
    // keep-alive afterwards builds the new one at once.
    container->invalidate(authTokenProvider);
    container->read(sessionKeepAliveProvider);
    settle();
    // The old keep-alive ignores the refused refresh; the new one has no session.
    EXPECT_FALSE(loginRaised);
    EXPECT_EQ(clock->pendingTimers(), 0);

    // Disposing the container cancels a pending timer.
    seedSession(QStringLiteral("a2"), QStringLiteral("r2"), kMinute);
    container->invalidate(authTokenProvider);
    container->read(sessionKeepAliveProvider);
    EXPECT_EQ(clock->pendingTimers(), 1);
    container->dispose();
    EXPECT_EQ(clock->pendingTimers(), 0);
}

TEST_F(SessionKeepAliveTest, RootViewStartsTheKeepAlive) {
    seedSession(QStringLiteral("a0"), QStringLiteral("r0"), 10 * kMinute);
    auto overrides = test::screenOverrides(settings);
    overrides.push_back(di::overrideWithValue(clockProvider, std::shared_ptr<Clock>(clock)));
    di::Container root(std::move(overrides));
    // Creating the container alone must not start the keep-alive; otherwise the check after the
    // app is built would prove nothing.
    EXPECT_FALSE(root.exists(sessionKeepAliveProvider));
    {
        // The inner block destroys the app before the container it was given.
        VoreluneApp app(root, appScreens());
        EXPECT_TRUE(root.exists(sessionKeepAliveProvider));
        // The refresh is armed 45 s before expiry.
        clock->advance(Ms(10 * kMinute - 45'001));
        processUntil([] { return false; }, 50ms);
        EXPECT_EQ(refreshPosts(), 0);
        clock->advance(1ms);
        EXPECT_TRUE(processUntil([this] { return refreshPosts() == 1; }));
    }
}

}  // namespace
