/*
 * Checks two groups of plain text functions by table: those that turn a media reference into a
 * stream or cover URL, and those that write a duration. A reference starting with a slash is
 * appended to the base, and a full URL is kept unless its host is loopback, when it takes the
 * base's scheme, host and port. Whatever is left counts as an id, and there alone do the two URLs
 * of a row differ.
 */
#include "core/utils/media_urls.h"

#include <gtest/gtest.h>

#include "core/utils/duration_formatter.h"

namespace vorelune {
namespace {

TEST(MediaUrlsTest, StreamAndCoverUrlsFollowTheReferenceKind) {
    struct Case {
        const char* name;
        QString base;
        QString raw;
        QString stream;
        QString cover;
    };
    // Has no port, so the loopback row also shows that the old 8080 is dropped and not carried
    // over.
    const QString b = QStringLiteral("https://music.example");
    const Case cases[] = {
        {"bare id, trimmed", b, "  t42 \n", b + "/api/vorelune/apps/v2/stream/t42",
         b + "/api/vorelune/apps/v2/covers/t42"},
        {"nothing escaped", b, "a b?c", b + "/api/vorelune/apps/v2/stream/a b?c",
         b + "/api/vorelune/apps/v2/covers/a b?c"},
        {"older path kept", b, "/api/vorelune/apps/stream/t1", b + "/api/vorelune/apps/stream/t1",
         b + "/api/vorelune/apps/stream/t1"},
        {"current path kept", b, "/api/vorelune/apps/v2/covers/c.jpg",
         b + "/api/vorelune/apps/v2/covers/c.jpg", b + "/api/vorelune/apps/v2/covers/c.jpg"},
        {"trailing slash doubles", b + "/", "/x", b + "//x", b + "//x"},
        {"loopback moves to the base, no port", b, "http://localhost:8080/c/1.jpg?s=2#f",
         "https://music.example/c/1.jpg?s=2#f", "https://music.example/c/1.jpg?s=2#f"},
        {"loopback moves to the base with its port", "http://10.0.0.2:8750/",
         "https://127.0.0.1:9/s/1", "http://10.0.0.2:8750/s/1", "http://10.0.0.2:8750/s/1"},
        {"other host unchanged", b, " https://cdn.example:444/a?b=1 ",
         "https://cdn.example:444/a?b=1", "https://cdn.example:444/a?b=1"},
        {"scheme test is case-sensitive", b, "HTTP://x/y",
         b + "/api/vorelune/apps/v2/stream/HTTP://x/y",
         b + "/api/vorelune/apps/v2/covers/HTTP://x/y"},
        {"empty", b, "", b + "/api/vorelune/apps/v2/stream/", b + "/api/vorelune/apps/v2/covers/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Joined as plain text: nothing is escaped, and a base ending in a slash gives a double
        // one.
        EXPECT_EQ(streamUrl(c.base, c.raw), c.stream);
        EXPECT_EQ(coverUrl(c.base, c.raw), c.cover);
    }
}

TEST(DurationFormatterTest, TotalMinutesAndTwoDigitSecondsTruncated) {
    // Milliseconds are cut, never rounded: 59'999 gives "0:59". Minutes do not roll over into
    // hours: 3'723'000 ms are 3723 s, that is 62 * 60 + 3, hence "62:03".
    const std::pair<qint64, QString> cases[] = {
        {0, "0:00"},      {999, "0:00"},        {65'400, "1:05"},
        {59'999, "0:59"}, {3'723'000, "62:03"}, {600'000, "10:00"},
    };
    for (const auto& [ms, text] : cases) {
        EXPECT_EQ(formatMs(ms), text) << ms;
        // The chrono form must agree with the integer form on the same value.
        EXPECT_EQ(formatDuration(std::chrono::milliseconds(ms)), text) << ms;
    }
}

}  // namespace
}  // namespace vorelune
