/*
 * Feeds single answers to decideRedirect and checks whether it stops, follows or fails, and with
 * which URL, method and body rule. The function gets the status, the Location header, the method
 * and the hop count as plain values, so no client or server is needed. Each row is independent of
 * the others.
 */
#include "core/http/redirect_policy.h"

#include <gtest/gtest.h>

#include <optional>

using namespace vorelune;

namespace {

TEST(RedirectPolicyTest, DecidesEachAnswerWithoutANetwork) {
    using A = RedirectStep::Action;
    // The path and query matter for resolving: "c" replaces the last segment and gives /api/c,
    // "/b" replaces the whole path, and x=1 is dropped in both.
    const QUrl here(QStringLiteral("https://music.example/api/a?x=1"));
    const struct {
        const char* label;
        int status;
        // nullopt means the header is missing, which stops without an error even for a 302.
        std::optional<QByteArray> location;
        QByteArray method;
        // Redirects already followed. With the limit of 5 passed below, hop 4 is still followed
        // and hop 5 fails.
        int hop;
        A action;
        const char* url;      // Follow
        QByteArray next;      // Follow: method
        // False when a 301 or 302 turns a POST into a GET, and for the 303 rows, even where HEAD
        // keeps its method.
        bool keepBody;        // Follow
        const char* message;  // Fail
    } cases[] = {
        {"not a redirect", 200, "/b", "GET", 0, A::Stop, "", "", true, ""},
        {"304 is not followed", 304, "/b", "GET", 0, A::Stop, "", "", true, ""},
        {"no Location", 302, std::nullopt, "GET", 0, A::Stop, "", "", true, ""},
        {"relative path", 302, "/b", "GET", 0, A::Follow, "https://music.example/b", "GET", true,
         ""},
        {"relative to the current path", 301, "c", "GET", 0, A::Follow,
         "https://music.example/api/c", "GET", true, ""},
        {"other origin", 307, "http://cdn.example:8080/x", "GET", 0, A::Follow,
         "http://cdn.example:8080/x", "GET", true, ""},
        {"303 after a POST becomes a GET", 303, "/r", "POST", 0, A::Follow,
         "https://music.example/r", "GET", false, ""},
        {"303 after a PUT becomes a GET", 303, "/r", "PUT", 0, A::Follow, "https://music.example/r",
         "GET", false, ""},
        {"303 after a HEAD stays a HEAD", 303, "/r", "HEAD", 0, A::Follow,
         "https://music.example/r", "HEAD", false, ""},
        {"302 after a POST becomes a GET", 302, "/r", "POST", 0, A::Follow,
         "https://music.example/r", "GET", false, ""},
        {"301 after a POST becomes a GET", 301, "/r", "POST", 0, A::Follow,
         "https://music.example/r", "GET", false, ""},
        {"302 after a PATCH keeps it", 302, "/r", "PATCH", 0, A::Follow, "https://music.example/r",
         "PATCH", true, ""},
        {"307 keeps the POST and its body", 307, "/r", "POST", 0, A::Follow,
         "https://music.example/r", "POST", true, ""},
        {"308 keeps the POST and its body", 308, "/r", "POST", 4, A::Follow,
         "https://music.example/r", "POST", true, ""},
        {"one hop too many", 302, "/b", "GET", 5, A::Fail, "", "", true, "too many redirects"},
        {"not http", 302, "ftp://music.example/f", "GET", 0, A::Fail, "", "", true,
         "redirect to an unsupported URL"},
        {"no host", 302, "https:///nowhere", "GET", 0, A::Fail, "", "", true,
         "redirect to an unsupported URL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const RedirectStep step = decideRedirect(c.status, c.location, c.method, c.hop, 5, here);
        // Ends the test at the first wrong action, because the fields checked next have a meaning
        // just for the expected one.
        ASSERT_EQ(step.action, c.action);
        if (c.action == A::Follow) {
            EXPECT_EQ(step.url.toString().toStdString(), c.url);
            EXPECT_EQ(step.method, c.next);
            EXPECT_EQ(step.keepBody, c.keepBody);
        }
        if (c.action == A::Fail) {
            EXPECT_EQ(step.message.toStdString(), c.message);
        }
    }
}

}  // namespace
