// Timed lyrics (LRC) as the lyrics answer carries them, and the plain form.

#include <QString>
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "core/models/lyrics.h"
#include "fuzz_check.h"

// Feeds the raw input, decoded as UTF-8, to the lyrics parser and aborts when a rule about its
// result breaks. Timed lines must come out sorted, trimmed and non-empty, the lookup of the active
// line must agree with their stamps, and TrackLyrics must give the same lines as parseLrc when
// marked as synced.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vorelune;
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QList<LyricLine> lines = parseLrc(text);
    FUZZ_CHECK(
        std::is_sorted(lines.begin(), lines.end(),
                       [](const LyricLine& a, const LyricLine& b) { return a.time < b.time; }));
    for (const LyricLine& line : lines) {
        FUZZ_CHECK(line.time.count() >= 0);
        FUZZ_CHECK(!line.text.isEmpty() && line.text == line.text.trimmed());
    }
    // The line shown at the first stamp, just before it and far after the last.
    using std::chrono::milliseconds;
    FUZZ_CHECK(activeLyricIndex(lines, milliseconds(-1)) == -1);
    // With no lines, size() - 1 is -1, so this also expects "no active line" for an empty list.
    FUZZ_CHECK(activeLyricIndex(lines, milliseconds::max()) == lines.size() - 1);
    if (!lines.isEmpty()) {
        const milliseconds first = lines.first().time;
        // Not compared with 0, because the sort check lets several lines share the first stamp.
        FUZZ_CHECK(activeLyricIndex(lines, first) >= 0);
        FUZZ_CHECK(activeLyricIndex(lines, first - milliseconds(1)) == -1);
    }
    const TrackLyrics synced(text, true);
    FUZZ_CHECK(synced.lines() == lines);
    const TrackLyrics plain(text, false);
    for (const LyricLine& line : plain.lines()) {
        FUZZ_CHECK(line.time.count() == 0 && !line.text.isEmpty());
    }
    (void)plain.hasLyrics();
    return 0;
}
