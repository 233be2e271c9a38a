/*
 * Checks how fromJson turns the JSON of a token answer into an AuthSessionTokens value or refuses
 * it. One table holds inputs that must give nullopt, the other holds objects whose access token is
 * usable. In the second, a bad refresh token or expiry must not fail the parse; it falls back to
 * no refresh token or to 900 seconds. The JSON is dumped into each failure message, since the rows
 * carry no labels.
 */
#include "core/session/auth_session_tokens.h"

#include <gtest/gtest.h>

#include <limits>

#include "session_test_support.h"

using namespace vorelune;
using Json = nlohmann::json;

namespace {

// The first four rows are not objects at all, and an array around a good object is not unwrapped.
// The rest are objects whose access_token is missing, blank once trimmed, or not a string: 12345
// is not turned into text. The camel-case key does not stand in for access_token, even beside a
// refresh token.
TEST(AuthSessionTokensTest, RefusesAnythingWithoutAUsableAccessToken) {
    const Json cases[] = {
        Json(),
        Json::array({{{"access_token", "a"}}}),
        Json("access_token"),
        Json(42),
        Json::object(),
        Json{{"access_token", ""}},
        Json{{"access_token", " \t\n"}},
        Json{{"access_token", nullptr}},
        Json{{"access_token", 12345}},
        Json{{"access_token", Json::array({"a"})}},
        Json{{"accessToken", "a"}, {"refresh_token", "r"}},
    };
    for (const Json& json : cases) {
        EXPECT_EQ(AuthSessionTokens::fromJson(json), std::nullopt) << json.dump();
    }
}

TEST(AuthSessionTokensTest, ReadsTokensAndExpiryTolerantly) {
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    // Expiry may come as a number or as whole-number text with blanks around it. Fractions are cut
    // off, so 59.9 gives 59, while 0.5 becomes 0 and, like any result below 1, falls back to 900.
    // Text that overflows 64 bits also gives 900.
    const struct {
        Json json;
        const char* access;
        std::optional<QString> refresh;
        qint64 expiresIn;
    } cases[] = {
        {{{"access_token", "a1"}, {"refresh_token", "r1"}, {"expires_in", 3600}},
         "a1",
         QStringLiteral("r1"),
         3600},
        // The access token is checked trimmed but kept as sent.
        {{{"access_token", " a1 "}}, " a1 ", std::nullopt, 900},
        {{{"access_token", "a"}, {"refresh_token", ""}}, "a", std::nullopt, 900},
        {{{"access_token", "a"}, {"refresh_token", 7}}, "a", std::nullopt, 900},
        {{{"access_token", "a"}, {"refresh_token", nullptr}}, "a", std::nullopt, 900},
        {{{"access_token", "a"}, {"expires_in", "3600"}}, "a", std::nullopt, 3600},
        {{{"access_token", "a"}, {"expires_in", " 120 "}}, "a", std::nullopt, 120},
        {{{"access_token", "a"}, {"expires_in", 59.9}}, "a", std::nullopt, 59},
        {{{"access_token", "a"}, {"expires_in", 1}}, "a", std::nullopt, 1},
        {{{"access_token", "a"}, {"expires_in", "abc"}}, "a", std::nullopt, 900},
        {{{"access_token", "a"}, {"expires_in", "1e3"}}, "a", std::nullopt, 900},
        {{{"access_token", "a"}, {"expires_in", "36.5"}}, "a", std::nullopt, 900},
        {{{"access_token", "a"}, {"expires_in", 0}}, "a", std::nullopt, 900},
        {{{"access_token", "a"}, {"expires_in", "0"}}, "a", std::nullopt, 900},
        {{{"access_token", "a"}, {"expires_in", -30}}, "a", std::nullopt, 900},
        {{{"access_token", "a"}, {"expires_in", 0.5}}, "a", std::nullopt, 900},
        {{{"access_token", "a"}, {"expires_in", true}}, "a", std::nullopt, 900},
        {{{"access_token", "a"}, {"expires_in", nullptr}}, "a", std::nullopt, 900},
        {{{"access_token", "a"}, {"expires_in", Json::object()}}, "a", std::nullopt, 900},
        {{{"access_token", "a"}, {"expires_in", "99999999999999999999"}}, "a", std::nullopt, 900},
        // Absurd numbers saturate; the settings store clamps the instant.
        {{{"access_token", "a"}, {"expires_in", 1e30}}, "a", std::nullopt, kMax},
    };
    for (const auto& c : cases) {
        const auto tokens = AuthSessionTokens::fromJson(c.json);
        // The lines below dereference the result, so a refused row has to end the test here.
        ASSERT_TRUE(tokens) << c.json.dump();
        EXPECT_EQ(tokens->accessToken(), QString::fromUtf8(c.access)) << c.json.dump();
        EXPECT_EQ(tokens->refreshToken(), c.refresh) << c.json.dump();
        EXPECT_EQ(tokens->expiresIn(), c.expiresIn) << c.json.dump();
    }
}

}  // namespace
