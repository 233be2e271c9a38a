/*
 * Sends requests through the shared client's interceptor chain to a loopback server and checks how
 * the access token is attached, refreshed and given up. A test seeds tokens and expiry in a fake
 * store, scripts the server's replies and runs the call on a virtual clock that jumps the retry
 * waits. It then compares the outcome with what the server recorded, what the settings still hold
 * and how often the login callback ran. Two tests call the interceptor's own steps directly, for
 * the origin rule and the route rule. Replies have to be scripted first, because a client call is
 * under way before it is awaited.
 */
#include "core/api/auth_refresh_interceptor.h"

#include <gtest/gtest.h>

#include <optional>

#include "auth_chain_support.h"
#include "core/api/request_flags.h"
#include "core/utils/url_origin.h"

using namespace vorelune;
using namespace vorelune::test;

namespace {

// An ordinary route, not one of the auth routes, so a 401 here may lead to a refresh and a replay.
const QString kAlbums = QStringLiteral("/api/vorelune/apps/v2/albums");

// The connection breaks in the middle of the answer. (One closed before any
// answer is sent again by Qt itself.)
Reply cut() {
    // The 500-character item makes the body far longer than the 10 given to dropMidBody, so the
    // break falls before the end of the JSON.
    return Reply::json({{"items", std::string(500, 'i')}}).dropMidBody(10);
}

// Wraps a payload the way the server does. The chain takes the wrapper off again: envelope({1, 2})
// goes out as {"ok": true, "data": [1, 2]} and the caller is expected to get [1, 2].
Json envelope(Json data) {
    return Json{{"ok", true}, {"data", std::move(data)}};
}

TEST_F(AuthChainTest, FailuresThroughTheWholeChain) {
    // Each row scripts the server and states the whole visible outcome: result, callbacks,
    // traffic, stored session and waits. A 401 can end in three ways: a refresh that works and a
    // replay, a refused refresh that ends the session, or an unavailable refresh that leaves it
    // alone.
    const struct {
        const char* label;
        QByteArray method;
        QString path;
        // Given in order, with the last one repeating: the row with a single 401 expects two
        // requests, and the row with a single 503 expects three.
        QList<Reply> replies;
        // None leaves the refresh route without a scripted reply; the rows that do so expect no
        // refresh post.
        std::optional<Reply> refresh;
        std::optional<Json> answer;  // none: fails with `error`
        const char* error;
        // Two where the refresh is refused, as the auth step and the envelope's 401 both report
        // it. One where the 401 stands without a refused refresh, and none where the refresh was
        // merely unavailable, since the user may still be signed in.
        int loginCalls;
        // Counts what reached the path under test, replays and retries included. Refresh posts are
        // counted apart: a 401, a refresh and a replay give 2 here and 1 there.
        int requests;
        int refreshPosts;
        // A refused refresh, or an answer without an access token, drops the session. A 503 from
        // the refresh route says nothing about the tokens, so they stay.
        bool sessionCleared;
        // The back-off jumps in order. Three tries of a GET need two waits, 250 ms and then 500
        // ms; a replay after a refresh waits for nothing.
        std::vector<Ms> waits;
    } cases[] = {
        {"401, refreshed, replay succeeds",
         "GET",
         kAlbums,
         {Reply::empty(401), Reply::json(envelope({1, 2}))},
         tokenReply("a1", "r1"),
         Json{1, 2},
         "",
         0,
         2,
         1,
         false,
         {}},
        {"401, replay meets 503 then succeeds",
         "GET",
         kAlbums,
         {Reply::empty(401), Reply::empty(503), Reply::json(envelope({3}))},
         tokenReply("a1", "r1"),
         Json{3},
         "",
         0,
         3,
         1,
         false,
         {250ms}},
        {"401, refresh refused",
         "GET",
         kAlbums,
         {Reply::empty(401)},
         Reply::empty(401),
         std::nullopt,
         "Unauthorized",
         2,
         1,
         1,
         true,
         {}},
        {"401, refresh without access token",
         "POST",
         kAlbums,
         {Reply::empty(401)},
         Reply::json({{"refresh_token", "r1"}}),
         std::nullopt,
         "Unauthorized",
         2,
         1,
         1,
         true,
         {}},
        {"401, refresh unavailable",
         "GET",
         kAlbums,
         {Reply::empty(401)},
         Reply::empty(503),
         std::nullopt,
         "Unauthorized",
         0,
         1,
         1,
         false,
         {}},
        {"401 on the replay is not refreshed again",
         "GET",
         kAlbums,
         {Reply::empty(401)},
         tokenReply("a1", "r1"),
         std::nullopt,
         "Unauthorized",
         1,
         2,
         1,
         false,
         {}},
        {"401 on an auth route",
         "GET",
         QStringLiteral("/api/vorelune/apps/v2/sso/status"),
         {Reply::empty(401)},
         tokenReply("a1", "r1"),
         std::nullopt,
         "Unauthorized",
         1,
         1,
         0,
         false,
         {}},
        {"404",
         "GET",
         kAlbums,
         {Reply::empty(404)},
         std::nullopt,
         std::nullopt,
         "Resource not found",
         0,
         1,
         0,
         false,
         {}},
        {"500",
         "GET",
         kAlbums,
         {Reply::empty(500)},
         std::nullopt,
         std::nullopt,
         "Unknown error: HTTP 500",
         0,
         1,
         0,
         false,
         {}},
        {"envelope not ok",
         "GET",
         kAlbums,
         {Reply::json({{"ok", false}, {"error", "maintenance"}})},
         std::nullopt,
         std::nullopt,
         "Server error: maintenance",
         0,
         1,
         0,
         false,
         {}},
        {"GET 503 three times: the first failure",
         "GET",
         kAlbums,
         {Reply::empty(503)},
         std::nullopt,
         std::nullopt,
         "Unknown error: HTTP 503",
         0,
         3,
         0,
         false,
         {250ms, 500ms}},
        // A server that closes the connection was reached: another failure,
        // neither retried nor a reason to sign in again.
        {"GET closed mid-answer",
         "GET",
         kAlbums,
         {cut(), Reply::empty(503)},
         std::nullopt,
         std::nullopt,
         "Unknown error: connection closed by the server",
         0,
         1,
         0,
         false,
         {}},
        {"POST closed mid-answer",
         "POST",
         kAlbums,
         {cut()},
         std::nullopt,
         std::nullopt,
         "Unknown error: connection closed by the server",
         0,
         1,
         0,
         false,
         {}},
        // The retry meets a 401 whose refresh is refused: the session ends,
        // but the caller still hears about the first failure.
        {"GET 503, then 401 with a refused refresh",
         "GET",
         kAlbums,
         {Reply::empty(503), Reply::empty(401)},
         Reply::empty(400),
         std::nullopt,
         "Unknown error: HTTP 503",
         2,
         2,
         1,
         true,
         {250ms}},
    };
    // Server, store, settings, service and client are built anew for each row, because a row may
    // replace or clear the tokens. Only the fixture's clock is shared, and the rows' back-off
    // jumps move it by little more than a second in total.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        LoopbackServer server;
        FakePreferencesStore store;
        store.seed("server_url", server.baseUrl());
        store.seed("auth_token", QStringLiteral("a0"));
        store.seed("refresh_token", QStringLiteral("r0"));
        // Ten minutes is enough to avoid a refresh before the request, so the refresh posts
        // counted below come from a 401.
        store.seed("token_expires_at", kNow + 10 * kMinute);
        auto settings = std::make_shared<SettingsRepository>(store, *clock);
        auto service = AuthRefreshService::create(settings, {}, clock);
        // Hides the fixture's counter of the same name, so that each row starts from zero.
        int loginCalls = 0;
        auto client = createApiClient(settings, service, clock, [&] { ++loginCalls; });
        server.onSequence(c.method, c.path, c.replies);
        if (c.refresh) {
            server.on("POST", "/api/auth/refresh", *c.refresh);
        }

        RequestOptions request(c.method, c.path);
        if (c.method == "POST") {
            request.data = Json::object();
        }
        const auto run = runChain(*clock, client->request(std::move(request)));

        if (c.answer) {
            // The value is dereferenced next, so a missing one has to stop the test here. That
            // also skips the remaining rows; the trace label tells which row it was.
            ASSERT_TRUE(run.value) << run.apiError().toStdString();
            // Compared with the bare payload, which also shows that the envelope was taken off
            // after a replay or a retry.
            EXPECT_EQ(run.value->data, *c.answer);
        } else {
            EXPECT_EQ(run.apiError(), QString::fromUtf8(c.error));
        }
        EXPECT_EQ(loginCalls, c.loginCalls);
        EXPECT_EQ(server.requestCount(c.method, c.path), c.requests);
        EXPECT_EQ(server.requestCount("POST", "/api/auth/refresh"), c.refreshPosts);
        EXPECT_EQ(!settings->authToken() && !settings->refreshToken(), c.sessionCleared);
        // The whole list has to match, so an extra retry or a different back-off fails the row
        // even when the final result is right.
        EXPECT_EQ(run.waits, c.waits);
    }
}

// The first GET carries a0 and gets the 401, the refresh stores a1, and the second GET has to be
// built with the stored token instead of the old header.
TEST_F(AuthChainTest, ReplayCarriesTheNewTokenAndIsMarked) {
    server.onSequence("GET", kAlbums, {Reply::empty(401), Reply::json(envelope("ok"))});
    server.on("POST", "/api/auth/refresh", tokenReply("a1", "r1"));

    const auto run = runChain(*clock, client->get(kAlbums));
    ASSERT_TRUE(run.value);
    const auto sent = server.requests("GET", kAlbums);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].header("Authorization"), QByteArray("Bearer a0"));
    EXPECT_EQ(sent[1].header("Authorization"), QByteArray("Bearer a1"));
    // The response refers to the request that produced it, here the replay, and that one bears the
    // mark.
    EXPECT_TRUE(run.value->request->flag(request_flags::kAuthRetry));
    EXPECT_EQ(settings->authToken(), QStringLiteral("a1"));
    // One refresh stores a new access token, refresh token and expiry but notifies once.
    EXPECT_EQ(tokensChanged, 1);
}

// The refresh answer breaks off half-way, so it is unknown whether the tokens are still good. The
// caller gets the original 401, the session stays and nobody is sent to the login.
TEST_F(AuthChainTest, UnavailableRefreshSuppressesTheLoginRedirect) {
    server.on("GET", kAlbums, Reply::empty(401));
    server.on("POST", "/api/auth/refresh", cut());

    const HttpFailure failure = runChain(*clock, client->get(kAlbums)).failure();
    // The two flags tell the outcomes apart: the redirect is suppressed because the refresh gave
    // no verdict, and the replay mark is absent because no second request was made.
    EXPECT_TRUE(failure.request()->flag(request_flags::kSuppressLoginRedirect));
    EXPECT_FALSE(failure.request()->flag(request_flags::kAuthRetry));
    EXPECT_EQ(failure.statusCode(), 401);
    EXPECT_EQ(loginCalls, 0);
    EXPECT_EQ(settings->authToken(), QStringLiteral("a0"));
}

// The refresh happens before the request is sent, so the server sees one GET with the right token
// instead of a 401 and a replay.
TEST_F(AuthChainTest, RequestStageRefreshesATokenAboutToExpire) {
    const struct {
        const char* label;
        // None means that no expiry is stored at all, which counts as needing a refresh, just like
        // thirty seconds left.
        std::optional<qint64> expiresInMs;
        std::optional<Reply> refresh;
        QByteArray bearer;
        int refreshPosts;
    } cases[] = {
        {"ten minutes left", 10 * kMinute, std::nullopt, "Bearer a0", 0},
        {"thirty seconds left", 30'000, tokenReply("a1", "r1"), "Bearer a1", 1},
        {"no expiry", std::nullopt, tokenReply("a1", "r1"), "Bearer a1", 1},
        // The request still goes out; its result decides what happens next.
        {"refresh refused", 30'000, Reply::empty(401), "Bearer a0", 1},
        {"refresh unavailable", 30'000, Reply::empty(502), "Bearer a0", 1},
    };
    // The rows share the fixture's server, store and client, so whatever the previous row left has
    // to be put back first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        server.clearRequests();
        store.seed("auth_token", QStringLiteral("a0"));
        store.seed("refresh_token", QStringLiteral("r0"));
        // Needed for the row without an expiry: the row before it refreshes with expires_in 3600,
        // and that hour would otherwise still be stored and make a refresh look unnecessary.
        await(store.remove("token_expires_at"));
        if (c.expiresInMs) {
            // Counted from the clock's present time, so the remaining time is right even if the
            // clock has moved since kNow.
            store.seed("token_expires_at", clock->nowMs() + *c.expiresInMs);
        }
        // Replaces the previous row's reply. The row with ten minutes left gets a 500 here, but
        // expects never to ask for it.
        server.on("POST", "/api/auth/refresh", c.refresh.value_or(Reply::empty(500)));
        server.on("GET", kAlbums, Reply::json(envelope("ok")));

        // Holds for the failed refreshes too: the request goes out with a0 and its 200 is what the
        // caller gets.
        ASSERT_TRUE(runChain(*clock, client->get(kAlbums)).value);
        EXPECT_EQ(refreshPosts(), c.refreshPosts);
        // Guards the index below and shows that the GET was not sent twice.
        ASSERT_EQ(server.requestCount("GET", kAlbums), 1);
        EXPECT_EQ(server.requests("GET", kAlbums)[0].header("Authorization"), c.bearer);
    }
}

TEST_F(AuthChainTest, WithoutASessionRequestsGoOutBare) {
    await(settings->clearAuthSession());
    server.on("GET", kAlbums, Reply::json(envelope("ok")));

    RequestOptions request("GET", kAlbums);
    // A header set by the caller does not survive on an ordinary route; without a stored token it
    // is removed instead of being sent on.
    request.headers.set("Authorization", "Bearer stale");
    ASSERT_TRUE(runChain(*clock, client->request(std::move(request))).value);
    EXPECT_FALSE(server.lastRequest()->headers.contains("Authorization"));
    EXPECT_EQ(refreshPosts(), 0);
}

// On these routes the chain neither refreshes nor touches the Authorization header, even with a
// token that has run out. Refreshing before a refresh would make the call depend on itself.
TEST_F(AuthChainTest, AuthRoutesAreLeftAlone) {
    store.seed("token_expires_at", kNow);  // would need a refresh
    const char* routes[] = {"/api/auth/login", "/api/auth/refresh", "/api/auth/session",
                            "/api/vorelune/apps/v2/sso/start"};
    for (const char* route : routes) {
        SCOPED_TRACE(route);
        server.clearRequests();
        server.on("*", QString::fromUtf8(route), Reply::json({{"ok", true}, {"data", 1}}));
        RequestOptions request("POST", QString::fromUtf8(route));
        request.data = Json::object();
        request.headers.set("Authorization", "Custom kept");

        const auto run = runChain(*clock, client->request(std::move(request)));
        ASSERT_TRUE(run.value);
        // Counts requests of any method and path, so a refresh sent ahead of the call would show
        // up here as a second one.
        EXPECT_EQ(server.requestCount(), 1);
        EXPECT_EQ(server.lastRequest()->header("Authorization"), QByteArray("Custom kept"));
    }
    // The refresh answer is never unwrapped by the envelope step.
    server.on("POST", "/api/auth/refresh", Reply::json({{"ok", true}, {"data", 1}}));
    const auto run = runChain(*clock, client->post(QStringLiteral("/api/auth/refresh"), {}));
    ASSERT_TRUE(run.value);
    // On an ordinary route the same body would arrive as the bare 1.
    EXPECT_EQ(run.value->data, (Json{{"ok", true}, {"data", 1}}));
}

// Three requests find a token with ten seconds left. The first starts the refresh and the others
// wait for that same one, so a single refresh token is not spent three times.
TEST_F(AuthChainTest, ConcurrentRequestsShareOneRefresh) {
    store.seed("token_expires_at", kNow + 10'000);
    // The delay keeps the refresh open while the other requests reach the same step.
    server.on("POST", "/api/auth/refresh", tokenReply("a1", "r1").delayHeaders(150ms));
    server.on("GET", "/api/vorelune/apps/v2/*", Reply::json(envelope("ok")));

    // Joins the calls into one task for runChain. The tasks are taken by value so that the
    // coroutine owns them while it is suspended. Awaiting them in turn does not run them in turn,
    // and the number returned only marks success.
    auto all = [](QCoro::Task<HttpResponse> a, QCoro::Task<HttpResponse> b,
                  QCoro::Task<HttpResponse> c) -> QCoro::Task<int> {
        co_await std::move(a);
        co_await std::move(b);
        co_await std::move(c);
        co_return 3;
    };
    // All three are under way before any of them is awaited.
    const auto run =
        runChain(*clock, all(client->get(QStringLiteral("/api/vorelune/apps/v2/albums")),
                             client->get(QStringLiteral("/api/vorelune/apps/v2/tracks")),
                             client->get(QStringLiteral("/api/vorelune/apps/v2/playlists"))));
    ASSERT_TRUE(run.value) << run.apiError().toStdString();
    EXPECT_EQ(refreshPosts(), 1);
    for (const auto& request : server.requests("GET", "/api/vorelune/apps/v2/*")) {
        EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer a1"))
            << request.path.toStdString();
    }
    // Three GETs for three calls: none was sent early with a0 and then replayed.
    EXPECT_EQ(server.requestCount("GET", "/api/vorelune/apps/v2/*"), 3);
}

// Here the token looks valid, so both requests go out with a0 and are turned down; the refresh is
// shared after the 401s instead of before the requests.
TEST_F(AuthChainTest, ConcurrentUnauthorizedAnswersShareOneRefresh) {
    // The reply depends on the token, not on the order of arrival, so the test does not rely on
    // how the two calls interleave.
    server.onRequest("GET", "/api/vorelune/apps/v2/*", [](const RecordedRequest& request) {
        return request.header("Authorization") == "Bearer a1" ? Reply::json(envelope("ok"))
                                                              : Reply::empty(401);
    });
    server.on("POST", "/api/auth/refresh", tokenReply("a1", "r1").delayHeaders(300ms));

    auto both = [](QCoro::Task<HttpResponse> a, QCoro::Task<HttpResponse> b) -> QCoro::Task<int> {
        co_await std::move(a);
        co_await std::move(b);
        co_return 2;
    };
    const auto run = runChain(*clock, both(client->get(QStringLiteral("/api/vorelune/apps/v2/a")),
                                           client->get(QStringLiteral("/api/vorelune/apps/v2/b"))));
    ASSERT_TRUE(run.value) << run.apiError().toStdString();
    EXPECT_EQ(refreshPosts(), 1);
    // Two requests with a0 and their two replays with a1.
    EXPECT_EQ(server.requestCount("GET", "/api/vorelune/apps/v2/*"), 4);
    EXPECT_EQ(loginCalls, 0);
}

TEST(AuthOriginTest, BearerGoesOnlyToTheOriginOfBothTheClientAndTheSession) {
    const struct {
        const char* baseUrl;
        // The origin that issued the token; none: stored by an older version,
        // so it belongs to the configured server (the client's base URL).
        const char* issuer;
        const char* path;
        bool bearer;
    } cases[] = {
        {"https://music.example", nullptr, "/api/x", true},
        {"https://music.example/", nullptr, "https://music.example/covers/1", true},
        {"https://music.example", nullptr, "https://MUSIC.example:443/covers/1", true},
        {"https://music.example:8443/base/", nullptr, "/api/x", true},
        {"http://127.0.0.1:8080", nullptr, "http://127.0.0.1:8080/api/x", true},
        {"https://music.example", nullptr, "https://cdn.example/covers/1", false},
        {"https://music.example", nullptr, "https://music.example.evil/x", false},
        {"https://music.example", nullptr, "http://music.example/x", false},
        {"https://music.example", nullptr, "https://music.example:8443/x", false},
        {"http://127.0.0.1:8080", nullptr, "http://127.0.0.1:8081/x", false},
        {"http://127.0.0.1:8080", nullptr, "http://localhost:8080/x", false},
        {"https://music.example/base/", "https://music.example:443", "/api/x", true},
        // A client built for a new address, the session still the old server's.
        {"https://new.example", "https://music.example:443", "/api/x", false},
        {"https://new.example", "https://music.example:443", "https://music.example/x", false},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8081", "/api/x", false},
        {"https://music.example", "", "/api/x", false},
    };
    VirtualClock clock;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.baseUrl) + " " + (c.issuer ? c.issuer : "-") + " " + c.path);
        FakePreferencesStore store;
        store.seed("server_url", QString::fromUtf8(c.baseUrl));
        store.seed("auth_token", QStringLiteral("secret-token"));
        if (c.issuer) {
            store.seed("token_origin", QString::fromUtf8(c.issuer));
        }
        auto settings = std::make_shared<SettingsRepository>(store, clock);
        HttpClientOptions options;
        options.baseUrl = QString::fromUtf8(c.baseUrl);
        auto client = HttpClient::create(options);
        // Just the header step is called here, so there is neither a refresh service nor a
        // callback.
        AuthRefreshInterceptor interceptor(*client, settings, nullptr, {});
        RequestOptions request("GET", QString::fromUtf8(c.path));
        // Set by hand because the request does not pass through the client; a relative path such
        // as /api/x has no origin without it.
        request.baseUrl = options.baseUrl;
        request.headers.set("Authorization", "Bearer leftover");
        interceptor._setAuthorization(request);
        // The leftover header has to be gone in both outcomes, either replaced by the stored token
        // or removed.
        EXPECT_EQ(request.headers.value("Authorization"),
                  c.bearer ? QByteArray("Bearer secret-token") : QByteArray());
    }
}

// The shared client of a new address while the stored session is still the
// old server's: nothing of it goes to the new one, and the first 401 ends it.
TEST_F(AuthChainTest, ASessionIssuedByAnotherServerIsNeitherSentNorRefreshedHere) {
    LoopbackServer issuer;
    issuer.on("GET", kAlbums, Reply::json(envelope("ok")));
    // Both servers would grant a refresh, so one sent to either by mistake would succeed and show
    // in the counts.
    issuer.on("POST", "/api/auth/refresh", tokenReply("x1", "y1"));
    store.seed("token_origin", originText(QUrl(issuer.baseUrl())));
    server.on("GET", kAlbums, Reply::empty(401));
    server.on("POST", "/api/auth/refresh", tokenReply("a1", "r1"));

    // Not the client's origin: no bearer there either.
    ASSERT_TRUE(runChain(*clock, client->get(issuer.url(kAlbums))).value);
    EXPECT_FALSE(issuer.lastRequest()->headers.contains("Authorization"));

    EXPECT_EQ(runChain(*clock, client->get(kAlbums)).failure().statusCode(), 401);
    // Looks at everything the new server received, headers and bodies, since the refresh token
    // would travel in a body.
    for (const auto& request : server.requests()) {
        EXPECT_FALSE(request.headers.contains("Authorization")) << request.path.toStdString();
        EXPECT_FALSE(request.body.contains("r0")) << request.path.toStdString();
    }
    // No server is asked at all: a session of another origin is treated as refused straight away
    // and cleared.
    EXPECT_EQ(refreshPosts(), 0);
    EXPECT_EQ(issuer.requestCount("POST", "/api/auth/refresh"), 0);
    EXPECT_TRUE(sessionCleared());
    // As for any refused refresh: the auth step and the envelope's 401.
    EXPECT_EQ(loginCalls, 2);
}

TEST_F(AuthChainTest, AbsoluteUrlsOfOtherOriginsGetNoBearer) {
    LoopbackServer other;
    // The same path on both servers, so only the origin can decide about the bearer.
    other.on("GET", "/covers/1", Reply::text("img", 200, "image/png"));
    server.on("GET", "/covers/1", Reply::text("img", 200, "image/png"));

    ASSERT_TRUE(runChain(*clock, client->get(other.url(QStringLiteral("/covers/1")))).value);
    ASSERT_TRUE(runChain(*clock, client->get(server.url(QStringLiteral("/covers/1")))).value);
    EXPECT_FALSE(other.lastRequest()->headers.contains("Authorization"));
    EXPECT_EQ(server.lastRequest()->header("Authorization"), QByteArray("Bearer a0"));
}

// The path has to match as a whole, apart from the query: sso/status?state=x is an auth route,
// while a trailing slash, a bare sso or logout is not.
TEST_F(AuthChainTest, IsAuthRouteLooksAtTheFullPath) {
    const struct {
        const char* path;
        bool auth;
    } cases[] = {
        {"/api/auth/login", true},
        {"/api/auth/refresh", true},
        {"/api/auth/session", true},
        {"/api/vorelune/apps/v2/sso/start", true},
        {"/api/vorelune/apps/v2/sso/status?state=x", true},
        {"/api/auth/refresh/", false},
        {"/api/auth/logout", false},
        {"/api/vorelune/apps/v2/sso", false},
        {"/api/vorelune/apps/v2/albums", false},
    };
    for (const auto& c : cases) {
        RequestOptions request("GET", QString::fromUtf8(c.path));
        request.baseUrl = server.baseUrl();
        EXPECT_EQ(AuthRefreshInterceptor::_isAuthRoute(request), c.auth) << c.path;
    }
    // Under a base path the full path no longer matches.
    RequestOptions prefixed("GET", QStringLiteral("/api/auth/refresh"));
    // With this base the request goes to /music/api/auth/refresh.
    prefixed.baseUrl = server.baseUrl() + QStringLiteral("/music");
    EXPECT_FALSE(AuthRefreshInterceptor::_isAuthRoute(prefixed));
}

}  // namespace

// A server that accepts connections and closes them at once was reached: the
// caller gets another failure and stays signed in.
TEST_F(AuthChainTest, ServerClosingEveryConnectionIsAnOtherFailure) {
    server.closeConnectionsOnAccept();
    const auto run = runChain(*clock, client->get(kAlbums));
    EXPECT_EQ(run.apiError(), QStringLiteral("Unknown error: connection closed by the server"));
    EXPECT_EQ(loginCalls, 0);
    // Qt may itself resend a request whose connection closes before any answer, so the empty list,
    // not a request count, shows that the chain did not retry.
    EXPECT_EQ(run.waits, std::vector<Ms>{});
    EXPECT_FALSE(sessionCleared());
}
