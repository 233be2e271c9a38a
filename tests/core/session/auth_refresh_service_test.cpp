/*
 * Checks how a stored refresh token is exchanged for a new session, and that a failed exchange
 * leaves the old session alone. Each test seeds a store, scripts the answer of a loopback server,
 * calls refresh and then looks at the result, the requests received and the stored values. The
 * results differ in meaning: invalid says the session cannot be renewed, unavailable says that
 * this attempt settled nothing. Time-outs run on a virtual clock while the network traffic is
 * real, so those tests alternate between running the event loop and advancing the clock.
 */
#include "core/session/auth_refresh_service.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "core/utils/url_origin.h"
#include "session_test_support.h"

using namespace vorelune;
using namespace vorelune::test;

namespace {

// Adds a service and a counter for its token callback to the session fixture. The base class is
// constructed first, so its settings and clock are ready when the service is created.
class AuthRefreshServiceTest : public SessionTest {
protected:
    std::shared_ptr<AuthRefreshService> service = AuthRefreshService::create(
        settings, [this] { ++tokensChanged; }, clock);
    int tokensChanged = 0;
};

TEST_F(AuthRefreshServiceTest, OwnClientHasItsTimeOutsAndNoChain) {
    const auto& options = service->httpClient().options();
    // There is no fixed base address, since the server is taken from the settings at the time of
    // the refresh. Other tests rely on this by changing the server URL after the service exists.
    EXPECT_TRUE(options.baseUrl.isEmpty());
    EXPECT_EQ(options.connectTimeout, std::chrono::milliseconds(8000));
    EXPECT_EQ(options.receiveTimeout, std::chrono::milliseconds(15000));
    EXPECT_EQ(options.headers.value("Accept"), QByteArray("application/json"));
    // Without interceptors nothing can attach the access token to the refresh request or start
    // another refresh from within it.
    EXPECT_TRUE(service->httpClient().interceptors().empty());
}

TEST_F(AuthRefreshServiceTest, DecidesWhetherToRefreshFromTheStoredSession) {
    // Forcing skips the check of the time left, but not the need for a refresh token. The limit is
    // 45 seconds inclusive: 46,000 ms left is still valid, 45,000 ms is refreshed. A session
    // without a stored expiry counts as due.
    const struct {
        const char* label;
        std::optional<QString> refreshToken;
        std::optional<qint64> expiresInMs;
        bool force;
        AuthRefreshResult result;
        int posts;
    } cases[] = {
        {"no refresh token", std::nullopt, 10 * kMinute, true, AuthRefreshResult::invalid, 0},
        {"empty refresh token", QString(""), 10 * kMinute, true, AuthRefreshResult::invalid, 0},
        {"10 minutes left", QString("r0"), 10 * kMinute, false, AuthRefreshResult::stillValid, 0},
        {"10 minutes left, forced", QString("r0"), 10 * kMinute, true, AuthRefreshResult::refreshed,
         1},
        {"46 s left", QString("r0"), 46'000, false, AuthRefreshResult::stillValid, 0},
        {"exactly 45 s left", QString("r0"), 45'000, false, AuthRefreshResult::refreshed, 1},
        {"already expired", QString("r0"), -kMinute, false, AuthRefreshResult::refreshed, 1},
        {"no expiry stored", QString("r0"), std::nullopt, false, AuthRefreshResult::refreshed, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Server, store, settings and service are local and hide the fixture's members, so the
        // request count and the stored session start fresh in each case.
        LoopbackServer server;
        FakePreferencesStore store;
        store.seed("server_url", server.baseUrl());
        store.seed("auth_token", QStringLiteral("a0"));
        // A value that is not seeded stays absent, which keeps "no refresh token" apart from
        // "empty refresh token".
        if (c.refreshToken) {
            store.seed("refresh_token", *c.refreshToken);
        }
        if (c.expiresInMs) {
            // The store holds an absolute time in milliseconds, so the remaining time is added to
            // the fixed present of the virtual clock.
            store.seed("token_expires_at", kNow + *c.expiresInMs);
        }
        auto settings = std::make_shared<SettingsRepository>(store, *clock);
        int changed = 0;
        auto service = AuthRefreshService::create(
            settings, [&] { ++changed; }, clock);
        server.on("POST", "/api/auth/refresh", tokenReply("a1", "r1", 3600));

        EXPECT_EQ(await(service->refresh(c.force)), c.result);
        EXPECT_EQ(server.requestCount(), c.posts);
        const bool refreshed = c.result == AuthRefreshResult::refreshed;
        EXPECT_EQ(changed, refreshed ? 1 : 0);
        EXPECT_EQ(settings->authToken(), QString(refreshed ? "a1" : "a0"));
    }
}

TEST_F(AuthRefreshServiceTest, PostsTheRefreshTokenToTheConfiguredServerAndStoresTheAnswer) {
    // Trailing slashes do not double the slash before the path.
    store.seed("server_url", QStringLiteral("  ") + server.baseUrl() + QStringLiteral("//  "));
    // The expiry lies a minute in the past, so the plain refresh below is due without being
    // forced.
    seedSession(QStringLiteral("a0"), QStringLiteral("r0"), -kMinute);
    server.on("POST", "/api/auth/refresh", tokenReply("a1", "r1", 3600));

    EXPECT_EQ(await(service->refresh()), AuthRefreshResult::refreshed);

    const auto request = server.lastRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->target, QByteArray("/api/auth/refresh"));
    EXPECT_EQ(request->json(), (Json{{"refresh_token", "r0"}}));
    EXPECT_TRUE(request->header("Content-Type").startsWith("application/json"));
    EXPECT_EQ(request->header("Accept"), QByteArray("application/json"));
    // The refresh token travels in the body alone; the expired access token is not sent along.
    EXPECT_FALSE(request->headers.contains("Authorization"));

    EXPECT_EQ(settings->authToken(), QStringLiteral("a1"));
    EXPECT_EQ(settings->refreshToken(), QStringLiteral("r1"));
    // The server gives a lifetime in seconds, while the store keeps the moment of expiry in
    // milliseconds: 3600 becomes kNow + 3,600,000.
    EXPECT_EQ(storedExpiry(), kNow + 3600 * 1000);
    EXPECT_EQ(tokensChanged, 1);
    EXPECT_FALSE(service->isRefreshing());
}

TEST_F(AuthRefreshServiceTest, AnswerFieldsDecideWhatIsStored) {
    // A missing or empty refresh token must not erase r0, or the next refresh would have nothing
    // to send. An expiry that is absent, zero or unreadable falls back to 900 seconds, while a
    // number written as text is accepted.
    const struct {
        const char* label;
        Reply reply;
        const char* refreshToken;
        qint64 expiresInS;
    } cases[] = {
        {"no refresh token: the old one stays", tokenReply("a1", nullptr, 3600), "r0", 3600},
        {"empty refresh token: the old one stays", tokenReply("a1", "", 3600), "r0", 3600},
        {"expiry as text", tokenReply("a1", "r1", "3600"), "r1", 3600},
        {"unreadable expiry", tokenReply("a1", "r1", "abc"), "r1", 900},
        {"zero expiry", tokenReply("a1", "r1", 0), "r1", 900},
        {"no expiry", tokenReply("a1", "r1", Json()), "r1", 900},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FakePreferencesStore store;
        store.seed("server_url", server.baseUrl());
        store.seed("refresh_token", QStringLiteral("r0"));
        auto settings = std::make_shared<SettingsRepository>(store, *clock);
        // The empty callback is deliberate input: a refresh has to succeed with nobody to notify.
        auto service = AuthRefreshService::create(settings, {}, clock);
        server.on("POST", "/api/auth/refresh", c.reply);

        EXPECT_EQ(await(service->refresh(true)), AuthRefreshResult::refreshed);
        EXPECT_EQ(settings->authToken(), QStringLiteral("a1"));
        EXPECT_EQ(settings->refreshToken(), QString::fromUtf8(c.refreshToken));
        // For the fallback cases this is kNow + 900,000 ms, counted from the virtual clock and
        // therefore exact.
        EXPECT_EQ(settings->tokenExpiresAt()->toMSecsSinceEpoch(), kNow + c.expiresInS * 1000);
    }
}

TEST_F(AuthRefreshServiceTest, BadAnswersEndInvalidOrUnavailableAndChangeNothing) {
    // The text is complete, valid JSON with a token of 2,097,152 characters, so its size is the
    // one thing that can make the answer unacceptable.
    QByteArray huge = "{\"access_token\":\"";
    huge += QByteArray(2 * 1024 * 1024, 'x');
    huge += "\"}";
    // Of the error statuses here, 400 and 401 are refusals and give invalid; 403, 500 and 503 give
    // unavailable, even when a 500 carries a token. A complete 200 answer without a usable token
    // is invalid. One that is cut off, malformed or too large is unavailable, and so is a
    // redirect, which is not followed.
    const struct {
        const char* label;
        Reply reply;
        AuthRefreshResult result;
    } cases[] = {
        {"refused with 400", Reply::json({{"error", "invalid_grant"}}, 400),
         AuthRefreshResult::invalid},
        {"refused with 401", Reply::empty(401), AuthRefreshResult::invalid},
        {"403", Reply::empty(403), AuthRefreshResult::unavailable},
        {"500", Reply::json({{"access_token", "a1"}}, 500), AuthRefreshResult::unavailable},
        {"503", Reply::empty(503), AuthRefreshResult::unavailable},
        {"blank access token", tokenReply("   ", "r1"), AuthRefreshResult::invalid},
        {"access token of another kind", Reply::json({{"access_token", 42}}),
         AuthRefreshResult::invalid},
        {"array", Reply::json(Json::array({{{"access_token", "a1"}}})), AuthRefreshResult::invalid},
        {"empty body", Reply::empty(200), AuthRefreshResult::invalid},
        {"empty object", Reply::json(Json::object()), AuthRefreshResult::invalid},
        {"not JSON", Reply::text("<html>sign in</html>", 200, "text/html"),
         AuthRefreshResult::invalid},
        {"malformed JSON", Reply::text("{\"access_token\": \"a1\"", 200, "application/json"),
         AuthRefreshResult::unavailable},
        {"body cut off", tokenReply("a1", "r1").dropMidBody(5), AuthRefreshResult::unavailable},
        {"connection dropped", Reply::dropBeforeAnswer(), AuthRefreshResult::unavailable},
        {"huge", Reply::text(huge, 200, "application/json"), AuthRefreshResult::unavailable},
        {"redirect", Reply::redirect(QStringLiteral("http://127.0.0.1:9/api/auth/refresh"), 307),
         AuthRefreshResult::unavailable},
    };
    // Seeded once for all cases: no bad answer may alter the session, so each case also starts
    // from what the previous ones left.
    seedSession(QStringLiteral("a0"), QStringLiteral("r0"), 10 * kMinute);
    const auto expiry = storedExpiry();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Clears the earlier requests so that the count below belongs to this case.
        server.clearRequests();
        server.on("POST", "/api/auth/refresh", c.reply);
        auto service = AuthRefreshService::create(
            settings, [this] { ++tokensChanged; }, clock);

        EXPECT_EQ(await(service->refresh(true)), c.result);
        // Qt sends it once more itself when the connection closes before any answer.
        EXPECT_GE(refreshPosts(), 1);
        EXPECT_EQ(settings->authToken(), QStringLiteral("a0"));
        EXPECT_EQ(settings->refreshToken(), QStringLiteral("r0"));
        EXPECT_EQ(storedExpiry(), expiry);
        // The counter is never reset in the loop, so a single notification in one case would fail
        // that case and those after it.
        EXPECT_EQ(tokensChanged, 0);
    }
}

TEST_F(AuthRefreshServiceTest, TheRefreshTokenOnlyGoesBackToTheServerThatIssuedIt) {
    LoopbackServer other;
    other.on("POST", "/api/auth/refresh", tokenReply("x1", "y1", 3600));
    server.on("POST", "/api/auth/refresh", tokenReply("a1", "r1", 3600));
    // An origin is scheme, host and port. The https case keeps host and port and differs by scheme
    // alone, and that is enough to withhold the token.
    const QString here = originText(QUrl(server.baseUrl()));
    const struct {
        const char* label;
        std::optional<QString> issuer;  // none: stored by an older version
        AuthRefreshResult result;
    } cases[] = {
        {"issued here", here, AuthRefreshResult::refreshed},
        {"stored by an older version", std::nullopt, AuthRefreshResult::refreshed},
        {"issued on another port", originText(QUrl(other.baseUrl())), AuthRefreshResult::invalid},
        {"issued over https", QStringLiteral("https://127.0.0.1:%1").arg(server.port()),
         AuthRefreshResult::invalid},
        {"origin unreadable", QString(), AuthRefreshResult::invalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        server.clearRequests();
        FakePreferencesStore store;
        store.seed("server_url", server.baseUrl());
        store.seed("auth_token", QStringLiteral("a0"));
        store.seed("refresh_token", QStringLiteral("r0"));
        // Without an issuer the record is left out entirely. Such a token is accepted and sent to
        // the configured server.
        if (c.issuer) {
            store.seed("token_origin", *c.issuer);
        }
        auto settings = std::make_shared<SettingsRepository>(store, *clock);
        auto service = AuthRefreshService::create(settings, {}, clock);

        EXPECT_EQ(await(service->refresh(true)), c.result);
        const bool refreshed = c.result == AuthRefreshResult::refreshed;
        // On a mismatch the token must not leave the machine: neither the configured server nor
        // the one that issued it gets a request, and r0 stays stored.
        EXPECT_EQ(server.requestCount("POST", "/api/auth/refresh"), refreshed ? 1 : 0);
        EXPECT_EQ(other.requestCount(), 0);
        EXPECT_EQ(settings->refreshToken(), QString(refreshed ? "r1" : "r0"));
        if (refreshed) {
            // Stored as this server's, an older record included.
            EXPECT_EQ(store.getString("token_origin"), here);
        }
    }
}

TEST_F(AuthRefreshServiceTest, UnreachableServerIsUnavailable) {
    store.seed("server_url", test::unreachableBaseUrl());
    // With no expiry stored the refresh is due, so the unforced calls really try the network and
    // do not stop at stillValid.
    seedSession(QStringLiteral("a0"), QStringLiteral("r0"), std::nullopt);

    EXPECT_EQ(await(service->refresh()), AuthRefreshResult::unavailable);
    EXPECT_EQ(settings->authToken(), QStringLiteral("a0"));

    // An empty server URL gives no usable address at all.
    store.seed("server_url", QString());
    EXPECT_EQ(await(service->refresh()), AuthRefreshResult::unavailable);
}

TEST_F(AuthRefreshServiceTest, ServerThatNeverAnswersEndsAfterTheReceiveTimeOut) {
    seedSession(QStringLiteral("a0"), QStringLiteral("r0"), std::nullopt);
    server.on("POST", "/api/auth/refresh", Reply::hang());

    // Starts the refresh without waiting for it, so the test can move the clock while the request
    // is still out.
    Launched<AuthRefreshResult> refresh(service->refresh());
    ASSERT_TRUE(processUntil([&] { return refreshPosts() == 1; }));
    processUntil([] { return false; }, 50ms);  // the request is out and waiting
    // One millisecond short of the 15,000 ms receive time-out. The short run of the event loop
    // afterwards gives a premature time-out the chance to show before done() is checked.
    clock->advance(14'999ms);
    processUntil([] { return false; }, 50ms);
    EXPECT_FALSE(refresh.done());
    clock->advance(1ms);
    EXPECT_EQ(refresh.result(), AuthRefreshResult::unavailable);
    // A time-out must also end the running state, or later callers would join a refresh that is
    // already over.
    EXPECT_FALSE(service->isRefreshing());
}

TEST_F(AuthRefreshServiceTest, AnswerDribbledForeverIsCutAtTheDeadline) {
    seedSession(QStringLiteral("a0"), QStringLiteral("r0"), std::nullopt);
    // At one byte every 20 ms the 100,000 bytes would take about 2,000 seconds, so the body cannot
    // finish by itself during the test.
    server.on("POST", "/api/auth/refresh",
              Reply::text(QByteArray(100'000, ' '), 200, "application/json").trickle(1, 20ms));

    Launched<AuthRefreshResult> refresh(service->refresh());
    ASSERT_TRUE(processUntil([&] { return refreshPosts() == 1; }));
    // The server is never silent for long, so only the overall deadline can end
    // it. The virtual second passes only once another piece has come, so a
    // busy machine cannot make the server look silent.
    qint64 elapsedMs = 0;
    // The second condition ends the loop at most one virtual second past the deadline, so a
    // missing deadline fails the assertion below and does not hang the test.
    while (!refresh.done() && elapsedMs <= AuthRefreshService::kExchangeDeadline.count()) {
        // Taken before the wait, so that the condition needs a byte sent after this point and not
        // one from the previous round.
        const qint64 written = server.bytesWritten();
        processUntil([&] { return server.bytesWritten() > written; }, 5s);
        // Gives the client time to read the new piece before the clock moves, so that its silence
        // timer starts again.
        processUntil([] { return false; }, 30ms);
        clock->advance(1s);
        elapsedMs += 1000;
    }
    ASSERT_TRUE(refresh.done());
    EXPECT_EQ(refresh.result(), AuthRefreshResult::unavailable);
    // An earlier end would mean that something other than the overall deadline cut the answer.
    EXPECT_GE(elapsedMs, AuthRefreshService::kExchangeDeadline.count());
}

TEST_F(AuthRefreshServiceTest, ConcurrentCallersShareOneRefresh) {
    // With ten minutes left, an unforced call on its own would answer stillValid. The second
    // caller getting refreshed therefore shows that it joined the running request.
    seedSession(QStringLiteral("a0"), QStringLiteral("r0"), 10 * kMinute);
    // The delay keeps the first request open while the other two calls are made.
    server.on("POST", "/api/auth/refresh", tokenReply("a1", "r1").delayHeaders(150ms));

    // The first call forces; the later ones join it whatever they ask.
    Launched<AuthRefreshResult> first(service->refresh(true));
    // The running state is set as soon as the call is made, before any answer arrives. Later
    // callers depend on that to find the refresh they should join.
    EXPECT_TRUE(service->isRefreshing());
    Launched<AuthRefreshResult> second(service->refresh(false));
    Launched<AuthRefreshResult> third(service->refresh(true));

    EXPECT_EQ(first.result(), AuthRefreshResult::refreshed);
    EXPECT_EQ(second.result(), AuthRefreshResult::refreshed);
    EXPECT_EQ(third.result(), AuthRefreshResult::refreshed);
    EXPECT_EQ(refreshPosts(), 1);
    EXPECT_EQ(tokensChanged, 1);
    EXPECT_FALSE(service->isRefreshing());

    // Once it is over the next forced call makes a request of its own.
    server.on("POST", "/api/auth/refresh", Reply::empty(503));
    // The different answer shows that the finished result is not kept and handed out again. The
    // post count is not cleared, so this request is the second.
    EXPECT_EQ(await(service->refresh(true)), AuthRefreshResult::unavailable);
    EXPECT_EQ(refreshPosts(), 2);
}

TEST_F(AuthRefreshServiceTest, FailedRefreshIsSharedToo) {
    seedSession(QStringLiteral("a0"), QStringLiteral("r0"), -kMinute);
    // A refusal held back for 100 ms, so the second caller arrives while the first is still
    // waiting.
    server.on("POST", "/api/auth/refresh", Reply::empty(401).delayHeaders(100ms));

    Launched<AuthRefreshResult> first(service->refresh());
    Launched<AuthRefreshResult> second(service->refresh());
    EXPECT_EQ(first.result(), AuthRefreshResult::invalid);
    EXPECT_EQ(second.result(), AuthRefreshResult::invalid);
    // Both callers get the refusal from one post; the second does not retry with the refused
    // token.
    EXPECT_EQ(refreshPosts(), 1);
}

// A refresh answers for the session it was sent for. When that session ends
// or is replaced while the request is out, the answer, good or refused, is
// dropped: a signed-out user stays signed out, a new sign-in is not expired.
TEST_F(AuthRefreshServiceTest, AnswerForASessionThatEndedMeanwhileIsDropped) {
    const struct {
        const char* label;
        Reply answer;
        // Runs between sending the request and receiving its answer. The answers are delayed by
        // 150 ms to leave room for it.
        std::function<void()> meanwhile;
        std::optional<QString> accessAfter;
    } cases[] = {
        {"signed out, tokens granted", tokenReply("a1", "r1").delayHeaders(150ms),
         [this] { await(settings->clearAuthSession()); }, std::nullopt},
        {"signed in again, tokens granted", tokenReply("a1", "r1").delayHeaders(150ms),
         [this] {
             await(settings->setAuthSession(QUrl(server.baseUrl()), QStringLiteral("b0"), 3600,
                                            QStringLiteral("s0")));
         },
         QStringLiteral("b0")},
        {"signed in again, refusal", Reply::empty(401).delayHeaders(150ms),
         [this] {
             await(settings->setAuthSession(QUrl(server.baseUrl()), QStringLiteral("b0"), 3600,
                                            QStringLiteral("s0")));
         },
         QStringLiteral("b0")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Seeded anew each time, because the previous case has cleared or replaced the session.
        seedSession(QStringLiteral("a0"), QStringLiteral("r0"), -kMinute);
        server.on("POST", "/api/auth/refresh", c.answer);
        tokensChanged = 0;

        Launched<AuthRefreshResult> refresh(service->refresh());
        c.meanwhile();
        // Even a 401 gives unavailable here. The refusal concerns r0, while the store now holds
        // s0, so reporting invalid would condemn a session that was never tried.
        EXPECT_EQ(refresh.result(), AuthRefreshResult::unavailable);
        EXPECT_EQ(settings->authToken(), c.accessAfter);
        // The granted r1 belongs to the old session and must not be stored over the new one or
        // after a sign-out.
        EXPECT_NE(settings->refreshToken(), QStringLiteral("r1"));
        EXPECT_EQ(tokensChanged, 0);
    }
}

TEST_F(AuthRefreshServiceTest, ExpireSessionClearsTheTokensOnly) {
    seedSession(QStringLiteral("a0"), QStringLiteral("r0"), 10 * kMinute);
    // A setting unrelated to the session, stored to show that expiring it leaves the rest of the
    // store alone.
    store.seed("theme_mode", QStringLiteral("light"));

    await(service->expireSession());

    EXPECT_EQ(settings->authToken(), std::nullopt);
    EXPECT_EQ(settings->refreshToken(), std::nullopt);
    EXPECT_EQ(settings->tokenExpiresAt(), std::nullopt);
    EXPECT_EQ(settings->serverUrl(), server.baseUrl());
    EXPECT_EQ(settings->themeMode(), ThemeMode::light);
    // Expiring the session notifies through the same callback as a successful refresh, exactly
    // once.
    EXPECT_EQ(tokensChanged, 1);
}

TEST_F(AuthRefreshServiceTest, CorruptStoredValuesNeverThrow) {
    // Only a hand-edited file holds such values; the service must not raise.
    store.seed("refresh_token", QStringLiteral("r0"));
    // Text that is not a time counts as no expiry, so the unforced refresh goes ahead and
    // succeeds.
    store.seed("token_expires_at", QStringLiteral("tomorrow"));
    server.on("POST", "/api/auth/refresh", tokenReply("a1", "r1"));
    EXPECT_EQ(await(service->refresh()), AuthRefreshResult::refreshed);

    // A number where text is expected. The call must still finish with a result, and it is
    // unavailable, not an exception passed on to the caller.
    store.seed("refresh_token", qint64{7});
    EXPECT_EQ(await(service->refresh()), AuthRefreshResult::unavailable);
}

}  // namespace
