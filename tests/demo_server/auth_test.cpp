/*
 * Checks sign-in, bearer checks and token refresh by sending HTTP requests to a demo server that
 * each test starts itself, some with switches that shorten lifetimes or inject faults. The browser
 * flow is played step by step: start, poll the status, open the page, post the form, poll again,
 * with one state value tying the requests together. The other token tests get their pair from
 * signIn(). Steps inside a test depend on order, since a poll, a pause or a restart changes what
 * the server accepts next.
 */
#include <gtest/gtest.h>

#include <QThread>

#include "demo_server/demo_server_fixture.h"

using namespace vorelune::test;

namespace {

// Serves as the probe for an access token: 200 means the server accepts it, 401 that it does not.
const QString kAlbums = "/api/vorelune/apps/v2/catalog/albums";

}  // namespace

TEST_F(DemoServerTest, BrowserSignInHandsTheTokensOutOnceAndNeverLogsThem) {
    server_.start();
    const QString state = "0123456789abcdef0123456789abcdef";
    Json start =
        server_.get("/api/vorelune/apps/v2/sso/start?state=" + state + "&platform=macos").json();
    // Must stop the test on failure, because the next line converts a JSON member to std::string
    // and that throws when the member is not a string.
    ASSERT_EQ(start["ok"], true);
    std::string url = start["data"]["authorize_url"];
    EXPECT_EQ(start["data"]["url"], url);
    EXPECT_NE(url.find("/sso/authorize?state=" + state.toStdString()), std::string::npos);

    // Before the user presses the button the client keeps polling.
    Json pending = server_.get("/api/vorelune/apps/v2/sso/status?state=" + state).json();
    EXPECT_EQ(pending["ok"], true);
    EXPECT_FALSE(pending["data"].contains("access_token"));

    HttpReply page = server_.get("/sso/authorize?state=" + state);
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.header("content-type").startsWith("text/html"));
    EXPECT_TRUE(page.body.contains("Camille Démo"));
    EXPECT_TRUE(page.body.contains(">Se connecter</button>"));

    // Posts what the page's form would send. The action field decides the outcome, approve here
    // and cancel in the next test, and the state names the flow it applies to.
    HttpReply done =
        server_.send("POST", "/sso/authorize", {}, "state=" + state.toUtf8() + "&action=approve",
                     {{"Content-Type", "application/x-www-form-urlencoded"}});
    EXPECT_EQ(done.status, 200);
    EXPECT_TRUE(done.body.contains("Connexion réussie"));

    Json ready = server_.get("/api/vorelune/apps/v2/sso/status?state=" + state).json();
    ASSERT_EQ(ready["ok"], true);
    std::string access = ready["data"]["access_token"];
    std::string refresh = ready["data"]["refresh_token"];
    EXPECT_FALSE(access.empty());
    EXPECT_FALSE(refresh.empty());
    // 600 seconds is what the server announces when no lifetime switch is given.
    EXPECT_EQ(ready["data"]["expires_in"], 600);
    EXPECT_EQ(server_.get(kAlbums, access).status, 200);

    // A second poll with the same state gets nothing: the tokens left once.
    Json again = server_.get("/api/vorelune/apps/v2/sso/status?state=" + state).json();
    EXPECT_FALSE(again["data"].contains("access_token"));
    // And the page of a finished sign-in cannot approve it again.
    EXPECT_EQ(server_.get("/sso/authorize?state=" + state).status, 400);

    QByteArray log = server_.log("GET /sso/authorize 400");
    // Proves that the log does hold request lines, so the absence checks below cannot pass on an
    // empty log. The status code follows the path directly, which leaves no room for the query
    // string that carries the state.
    EXPECT_TRUE(log.contains("GET /api/vorelune/apps/v2/sso/status 200"));
    EXPECT_FALSE(log.contains(QByteArray::fromStdString(access)));
    EXPECT_FALSE(log.contains(QByteArray::fromStdString(refresh)));
    EXPECT_FALSE(log.contains(state.toUtf8()));
}

TEST_F(DemoServerTest, SignInRefusesMalformedStatesAndCancelledFlows) {
    server_.start({"--sso-disabled"});
    // Without SSO the start answer holds no URL, which the client reports as unavailable.
    Json start = server_.get("/api/vorelune/apps/v2/sso/start?state=0123456789abcdef0").json();
    // Compares the whole document, so a stray member in data would fail as well as a URL.
    EXPECT_EQ(start, (Json{{"ok", true}, {"data", Json::object()}}));
    server_.stop();

    server_.start();
    // Only the first value is too short. The second has 22 characters, as many as the state
    // accepted further down, and the third has 27, so those two must be refused for their
    // characters.
    for (QString bad : {"short", "has spaces in it 12345", "<script>alert(1)</script>xx"}) {
        // Percent-encoding brings spaces and angle brackets to the server as part of the state
        // value instead of breaking the URL.
        HttpReply reply =
            server_.get("/api/vorelune/apps/v2/sso/start?state=" + QUrl::toPercentEncoding(bad));
        EXPECT_EQ(reply.status, 400) << bad.toStdString();
        EXPECT_EQ(reply.json()["ok"], false);
    }
    const QString state = "cancelled-state-000001";
    // The reply is not needed; the call makes the state known to the server so that there is a
    // flow to cancel.
    server_.get("/api/vorelune/apps/v2/sso/start?state=" + state);
    HttpReply cancelled =
        server_.send("POST", "/sso/authorize", {}, "state=" + state.toUtf8() + "&action=cancel",
                     {{"Content-Type", "application/x-www-form-urlencoded"}});
    EXPECT_TRUE(cancelled.body.contains("Connexion annulée"));
    // Cancelling ends the flow for good: a late approval gets 400, and the poll after it still
    // finds no token.
    HttpReply approve =
        server_.send("POST", "/sso/authorize", {}, "state=" + state.toUtf8() + "&action=approve",
                     {{"Content-Type", "application/x-www-form-urlencoded"}});
    EXPECT_EQ(approve.status, 400);
    Json status = server_.get("/api/vorelune/apps/v2/sso/status?state=" + state).json();
    EXPECT_FALSE(status["data"].contains("access_token"));
}

TEST_F(DemoServerTest, ProtectedEndpointsAnswer401WithoutAValidBearer) {
    server_.start();
    Tokens tokens = server_.signIn();
    // Holds complete headers rather than a token, so that a row can leave out the header or use
    // another scheme.
    struct Case {
        const char* name;
        QMap<QByteArray, QByteArray> headers;
        int status;
    };
    // The refresh token and Basic rows carry live tokens from the sign-in, so their 401 comes from
    // the kind of token or the scheme and not from an unknown value. HTTP scheme names ignore
    // case, hence the 200 for "bearer".
    const Case cases[] = {
        {"no header", {}, 401},
        {"unknown token", {{"Authorization", "Bearer vat_0000"}}, 401},
        {"refresh token used as access token",
         {{"Authorization", "Bearer " + QByteArray::fromStdString(tokens.refresh)}},
         401},
        {"other scheme",
         {{"Authorization", "Basic " + QByteArray::fromStdString(tokens.access)}},
         401},
        {"valid", {{"Authorization", "Bearer " + QByteArray::fromStdString(tokens.access)}}, 200},
        {"scheme in lower case",
         {{"Authorization", "bearer " + QByteArray::fromStdString(tokens.access)}},
         200},
    };
    for (const auto& c : cases) {
        // Covers JSON, audio and image endpoints, because each of them has to apply the same
        // check.
        for (QString path : {kAlbums, QString("/api/vorelune/apps/v2/stream/tr-001"),
                             QString("/api/vorelune/apps/v2/covers/al-01.png"),
                             QString("/api/vorelune/apps/v2/bootstrap")}) {
            HttpReply reply = server_.send("GET", path, {}, {}, c.headers);
            EXPECT_EQ(reply.status, c.status) << c.name << " " << path.toStdString();
            // A refusal is a JSON envelope with a Bearer challenge even where a success would be
            // audio or an image.
            if (c.status == 401) {
                EXPECT_EQ(reply.json()["ok"], false);
                EXPECT_TRUE(reply.header("www-authenticate").startsWith("Bearer"));
            }
        }
    }
}

TEST_F(DemoServerTest, RefreshRotatesTheTokensAndExpiredAccessTokensAreRefused) {
    server_.start({"--access-ttl-s", "1"});
    Tokens first = server_.signIn();
    EXPECT_EQ(first.expiresIn, 1);
    // Has to run within one second of the sign-in, while the token is still alive.
    EXPECT_EQ(server_.get(kAlbums, first.access).status, 200);
    // Sleeps 100 ms longer than the one-second lifetime, so the token is past its end at the next
    // request.
    QThread::msleep(1100);
    HttpReply expired = server_.get(kAlbums, first.access);
    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(expired.json()["error"], "invalid_token");

    HttpReply refreshed =
        server_.sendJson("POST", "/api/auth/refresh", {}, {{"refresh_token", first.refresh}});
    ASSERT_EQ(refreshed.status, 200);
    // No envelope on this path.
    Json body = refreshed.json();
    EXPECT_FALSE(body.contains("ok"));
    std::string access = body["access_token"];
    std::string refresh = body["refresh_token"];
    // Both tokens must change, so a client has to store the new refresh token along with the
    // access token.
    EXPECT_NE(access, first.access);
    EXPECT_NE(refresh, first.refresh);
    EXPECT_EQ(body["expires_in"], 1);
    EXPECT_EQ(server_.get(kAlbums, access).status, 200);
    // The new refresh token works as well.
    EXPECT_EQ(
        server_.sendJson("POST", "/api/auth/refresh", {}, {{"refresh_token", refresh}}).status,
        200);

    struct Case {
        const char* name;
        QByteArray body;
        int status;
    };
    // A well-formed body with a token that is no refresh token gets 401; a body from which no
    // token can be read gets 400.
    const Case bad[] = {
        {"unknown token", R"({"refresh_token":"vrt_nope"})", 401},
        {"access token", QByteArray(R"({"refresh_token":")") + access.c_str() + "\"}", 401},
        {"missing member", "{}", 400},
        {"not JSON", "refresh_token=x", 400},
    };
    for (const auto& c : bad) {
        // Uses send() because one body is not JSON. The content type still claims JSON, so the
        // refusal comes from the body itself.
        HttpReply reply = server_.send("POST", "/api/auth/refresh", {}, c.body,
                                       {{"Content-Type", "application/json"}});
        EXPECT_EQ(reply.status, c.status) << c.name;
    }
}

TEST_F(DemoServerTest, TokenFaultSwitchesShowTheClientsRefreshPaths) {
    // Tokens die after 1 s although 600 s are announced; the first
    // authenticated request meets a 401 whatever its token.
    server_.start({"--expire-tokens-after-s", "1", "--force-401-once"});
    Tokens tokens = server_.signIn();
    EXPECT_EQ(tokens.expiresIn, 600);
    HttpReply forced = server_.get(kAlbums, tokens.access);
    EXPECT_EQ(forced.status, 401);
    // The extra header tells an injected 401 from a genuine one.
    EXPECT_EQ(forced.header("x-demo-fault"), "forced-401");
    // The same token passes on the second try, which shows that the switch fires once and leaves
    // the token valid.
    EXPECT_EQ(server_.get(kAlbums, tokens.access).status, 200);
    QThread::msleep(1100);
    EXPECT_EQ(server_.get(kAlbums, tokens.access).status, 401);
    server_.stop();

    // A refused refresh is what ends a session; an unavailable one keeps it.
    server_.start({"--reject-refresh"});
    // The refresh token comes from the previous server run. The plain server at the end accepts
    // it, so the 401 here is the work of the switch.
    HttpReply rejected =
        server_.sendJson("POST", "/api/auth/refresh", {}, {{"refresh_token", tokens.refresh}});
    EXPECT_EQ(rejected.status, 401);
    server_.stop();
    server_.start({"--refresh-unavailable"});
    HttpReply unavailable =
        server_.sendJson("POST", "/api/auth/refresh", {}, {{"refresh_token", tokens.refresh}});
    EXPECT_EQ(unavailable.status, 503);
    server_.stop();

    // Refresh tokens outlive a restart; access tokens do not.
    server_.start();
    EXPECT_EQ(server_.get(kAlbums, tokens.access).status, 401);
    // Success here also shows that the 401 and 503 answers above did not use the token up.
    EXPECT_EQ(server_.sendJson("POST", "/api/auth/refresh", {}, {{"refresh_token", tokens.refresh}})
                  .status,
              200);
}
