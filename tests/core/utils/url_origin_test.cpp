/*
 * Checks how URLs are compared by origin and how an origin is written as text. Scheme, host and
 * port count, with letter case ignored and a missing port filled in from the scheme; user info,
 * path and query do not. A URL without a host has no origin, so it does not even match itself.
 */
#include "core/utils/url_origin.h"

#include <gtest/gtest.h>

using namespace vorelune;

namespace {

TEST(UrlOriginTest, SchemeHostAndPortWithDefaultsResolved) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"https://music.example/api", "https://music.example/covers/1?x=1", true},
        {"https://music.example", "https://MUSIC.example:443/x", true},
        {"HTTPS://music.example", "https://music.example", true},
        {"http://127.0.0.1:80/a", "http://127.0.0.1/b", true},
        {"https://user:pw@music.example/", "https://music.example/", true},
        {"https://music.example", "http://music.example", false},
        {"https://music.example", "https://music.example:8443", false},
        {"http://127.0.0.1:8080", "http://localhost:8080", false},
        {"https://music.example", "https://music.example.evil", false},
        {"http://127.0.0.1:443", "https://127.0.0.1", false},
        {"", "", false},
        {"/relative", "/relative", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        const QUrl a(QString::fromUtf8(c.a));
        const QUrl b(QString::fromUtf8(c.b));
        EXPECT_EQ(sameOrigin(a, b), c.same);
        // The comparison must not depend on which URL comes first.
        EXPECT_EQ(sameOrigin(b, a), c.same);
    }
}

// The port is written even when it is the default, so https gives ":443". An IPv6 host keeps its
// brackets, without which its colons would run into the port.
TEST(UrlOriginTest, OriginTextIsStoredWithItsPortAndReadsBackAsTheSameOrigin) {
    const struct {
        const char* url;
        const char* text;
    } cases[] = {
        {"https://Music.Example/base/", "https://music.example:443"},
        {"HTTP://127.0.0.1/api?x=1", "http://127.0.0.1:80"},
        {"https://user:pw@music.example:8443", "https://music.example:8443"},
        {"http://[::1]:8080/x", "http://[::1]:8080"},
        {"/relative", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const QUrl url(QString::fromUtf8(c.url));
        const QString text = originText(url);
        EXPECT_EQ(text, QString::fromUtf8(c.text));
        // An empty text stands for "no origin" and must match nothing, so the expected result is
        // simply whether there is a text.
        EXPECT_EQ(sameOrigin(QUrl(text), url), !text.isEmpty());
    }
}

}  // namespace
