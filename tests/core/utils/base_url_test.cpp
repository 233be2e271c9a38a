#include "core/utils/base_url.h"

#include <gtest/gtest.h>

#include "core/build_config.h"

using namespace vorelune;

namespace {

// The shared client keeps trailing slashes and falls back to the default
// server; the refresh URL drops trailing slashes and never falls back.
TEST(BaseUrlTest, BothNormalisersSideBySide) {
    // Read from the build configuration, so the table holds for whatever default server is set
    // there.
    const QString fallback = QString::fromUtf8(build::kDefaultServerUrl);
    const struct {
        QString in;
        QString client;   // _normalizeBaseUrl
        QString refresh;  // trimmedBaseUrl
    } cases[] = {
        {"", fallback, "https://"},
        {"  \t", fallback, "https://"},
        {"https://music.example", "https://music.example", "https://music.example"},
        {"  https://music.example///  ", "https://music.example///", "https://music.example"},
        {"music.example/", "https://music.example/", "https://music.example"},
        {"music.example/base/", "https://music.example/base/", "https://music.example/base"},
        {"  localhost:8080  ", "https://localhost:8080", "https://localhost:8080"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
        {"https://music.example/base//", "https://music.example/base//",
         "https://music.example/base"},
        {"HTTPS://Music.Example/", "HTTPS://Music.Example/", "HTTPS://Music.Example"},
        {"ftp://music.example", "https://ftp://music.example", "https://ftp://music.example"},
        {"///", "https://///", "https://"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(_normalizeBaseUrl(c.in).toStdString(), c.client.toStdString());
        EXPECT_EQ(trimmedBaseUrl(c.in).toStdString(), c.refresh.toStdString());
    }
}

}  // namespace
