/*
 * Checks the rule that decides whether a request carries the session's bearer token. The first
 * test calls sessionAuthorization with explicit values: the requested address, the configured
 * server and the issuing origin must all agree, and there must be a token. The second goes through
 * sessionHeadersRule, which takes those values from the settings, and changes the store between
 * calls to one and the same rule object.
 */
#include "core/session/bearer_rule.h"

#include <gtest/gtest.h>

#include "core/utils/url_origin.h"
#include "session_test_support.h"

using namespace vorelune;
using namespace vorelune::test;

namespace {

// One table over the address asked for, the configured server, the origin
// that issued the session and the token.
TEST(BearerRule, TheBearerGoesOnlyToTheServerThatIssuedItWhileItIsConfigured) {
    // The two spell one origin differently: the server has a trailing slash and no port, the
    // issuer has the default port written out. The rows that expect a bearer therefore also show
    // that origins are normalised before they are compared.
    const QUrl server("https://music.example/");
    const QUrl issuer("https://music.example:443");
    const std::optional<QString> token = QStringLiteral("tok");
    const struct {
        const char* label;
        const char* url;
        QUrl configured;
        QUrl origin;
        std::optional<QString> token;
        bool bearer;
    } cases[] = {
        {"the API on the server", "https://music.example/api/x", server, issuer, token, true},
        {"a stream, host in capitals, port written", "https://MUSIC.example:443/s/1", server,
         issuer, token, true},
        {"another host", "https://cdn.example/s/1", server, issuer, token, false},
        {"a look-alike host", "https://music.example.evil/s/1", server, issuer, token, false},
        {"the same host on another port", "https://music.example:8443/s/1", server, issuer, token,
         false},
        {"the same host over http", "http://music.example/s/1", server, issuer, token, false},
        {"no token", "https://music.example/api/x", server, issuer, std::nullopt, false},
        {"an empty token", "https://music.example/api/x", server, issuer, QString(), false},
        {"a session issued by the previous server", "https://new.example/api/x",
         QUrl("https://new.example"), issuer, token, false},
        {"the previous server, no longer configured", "https://music.example/api/x",
         QUrl("https://new.example"), issuer, token, false},
        {"a session whose origin is unknown", "https://music.example/api/x", server, QUrl(), token,
         false},
        {"no address", "", server, issuer, token, false},
        {"a relative address", "/api/x", server, issuer, token, false},
        {"a plain http server of its own", "http://192.168.1.20:8080/api/x",
         QUrl("http://192.168.1.20:8080/"), QUrl("http://192.168.1.20:8080"), token, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The URL is parsed as given, so the empty and the relative address arrive without a host
        // and can match no origin.
        const std::optional<QByteArray> bearer =
            sessionAuthorization(QUrl(QString::fromUtf8(c.url)), c.configured, c.origin, c.token);
        // A refusal is nullopt, not an empty header value, so a caller can leave the header out
        // altogether.
        EXPECT_EQ(bearer, c.bearer ? std::optional<QByteArray>("Bearer tok") : std::nullopt);
    }
}

// The loaders' form reads the store at each request: a renewed token, a new
// address or a sign-out apply to the next one.
class BearerRuleOverSettings : public SessionTest {};

TEST_F(BearerRuleOverSettings, HeadersFollowTheStoredSessionAtEachRequest) {
    // The rule is built once, before any session exists. Each later expectation uses this same
    // object, so a rule that copied the settings here would fail.
    const SessionHeadersRule rule = sessionHeadersRule(settings);
    const QUrl stream(server.baseUrl() + QStringLiteral("/stream/1"));
    EXPECT_TRUE(rule(stream).isEmpty());

    seedSession(QStringLiteral("a0"), QStringLiteral("r0"), kMinute);
    // seedSession does not store an origin, so it is seeded here, in the normalised form that
    // originText gives.
    store.seed(QStringLiteral("token_origin"), originText(QUrl(server.baseUrl())));
    EXPECT_EQ(rule(stream), (SessionHeaders{{"Authorization", "Bearer a0"}}));
    EXPECT_TRUE(rule(QUrl(QStringLiteral("https://cdn.example/stream/1"))).isEmpty());

    // Only the configured address changes; a0 and its origin stay stored. The old server is
    // refused because it is no longer configured, the new one because it did not issue the token.
    store.seed(QStringLiteral("server_url"), QStringLiteral("https://other.example"));
    EXPECT_TRUE(rule(stream).isEmpty());
    EXPECT_TRUE(rule(QUrl(QStringLiteral("https://other.example/stream/1"))).isEmpty());
}

}  // namespace
