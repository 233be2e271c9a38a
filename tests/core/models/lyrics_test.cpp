/*
 * Checks how lyrics are read from JSON, split into timed lines and matched to a playback position.
 * TrackLyrics holds an optional text and a synced flag, and the flag decides whether lines() reads
 * time stamps or treats the text as plain lines. parseLrc yields lines ordered by time, and
 * activeLyricIndex picks one of them for a position. Tables cover the exact stamp syntax, and
 * seeded random texts check what must hold for any input.
 */
#include "core/models/lyrics.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QStringList>
#include <algorithm>
#include <random>

#include "core/models/record_format_error.h"

namespace {

using vorelune::Json;
using vorelune::RecordFormatError;
using vorelune::TrackLyrics;

// The flag does not follow the tolerant rule of boolFromJson: "true" and 1 both leave it false,
// without an error. It is also kept when there is no text, as the last row shows.
TEST(TrackLyricsTest, OnlyTheBooleanTrueMarksLyricsSynced) {
    struct Case {
        const char* json;
        TrackLyrics expected;
    };
    const Case cases[] = {
        {R"({})", {}},
        {R"({"lyrics": null, "synced": null})", {}},
        {R"({"lyrics": "[00:01.00]Bonjour", "synced": true})", {"[00:01.00]Bonjour", true}},
        {R"({"lyrics": "la la", "synced": "true"})", {"la la", false}},
        {R"({"lyrics": "", "synced": 1})", {"", false}},
        {R"({"synced": true})", {std::nullopt, true}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrackLyrics::fromJson(Json::parse(c.json)), c.expected) << c.json;
    }
}

// The text is strict where the flag is lenient: a wrong kind throws, and only null or a missing
// key counts as absent.
TEST(TrackLyricsTest, LyricsThatAreNotTextMakeTheRecordUnreadable) {
    for (const char* text : {R"({"lyrics": 1})", R"({"lyrics": ["a"]})", R"({"lyrics": {}})"}) {
        EXPECT_THROW(TrackLyrics::fromJson(Json::parse(text)), RecordFormatError) << text;
    }
}

TEST(TrackLyricsTest, ValueSemantics) {
    const TrackLyrics plain(QStringLiteral("la la"), false);
    EXPECT_NE(plain, TrackLyrics(QStringLiteral("la la"), true));
    // A present but empty text is not the same value as an absent one.
    EXPECT_NE(TrackLyrics(QString(), false), TrackLyrics());
    // Three values go in and two remain, which needs equality and qHash to agree on the duplicate.
    EXPECT_EQ(QSet<TrackLyrics>({plain, TrackLyrics(QStringLiteral("la la"), false), TrackLyrics()})
                  .size(),
              2);
    EXPECT_EQ(plain.toString(), QStringLiteral("TrackLyrics(lyrics: la la, synced: false)"));
    EXPECT_EQ(TrackLyrics().toString(), QStringLiteral("TrackLyrics(lyrics: null, synced: false)"));
}

}  // namespace

namespace {

using vorelune::activeLyricIndex;
using vorelune::LyricLine;
using vorelune::parseLrc;
using vorelune::TrackLyrics;
using Lines = QList<LyricLine>;
using std::chrono::milliseconds;

LyricLine at(qint64 ms, const char* text) {
    return {milliseconds(ms), QString::fromUtf8(text)};
}

TEST(ParseLrcTest, OneTimeStampedPiece) {
    // A stamp has one to three minute digits, exactly two second digits and, after a dot or colon,
    // an optional fraction of one to three digits. The fraction is read as a decimal: .5 is 500 ms
    // but :05 is 50 ms, so [01:02:05] gives 60000 + 2000 + 50 = 62050. A line whose stamp breaks
    // this form, or that has no text after it, yields nothing.
    const struct {
        const char* piece;
        Lines expected;
    } cases[] = {
        {"[01:02.5]Hello", {at(62500, "Hello")}},
        {"[01:02:05]Hello", {at(62050, "Hello")}},
        {"[1:02]Hello", {at(62000, "Hello")}},
        {"[01:02.50]x", {at(62500, "x")}},
        {"[01:02.123]x", {at(62123, "x")}},
        {"[999:59.999]x", {at(999 * 60000 + 59999, "x")}},
        {"[00:75.00]late", {at(75000, "late")}},  // seconds past 59 are kept
        {"[00:99]x", {at(99000, "x")}},
        {"  [00:01.00]   padded text \t ", {at(1000, "padded text")}},
        {"[00:01.00]Bonjour à toi, été 東京", {at(1000, "Bonjour à toi, été 東京")}},
        // Only the first stamp is read; the second stays in the text.
        {"[00:01.00][00:05.00]twice", {at(1000, "[00:05.00]twice")}},
        {"[01:2.50]x", {}},
        {"[01:02.1234]x", {}},
        {"[1234:02]x", {}},
        {"[01:02.]x", {}},
        {"[01:02,50]x", {}},
        {"[01:02.50]", {}},
        {"[01:02.50]    ", {}},
        {"[ar:Someone]", {}},
        {"[offset:+500]", {}},
        {"no stamp at all", {}},
        {"x [00:01.00]stamp not leading", {}},
        {"[٠١:٠٢]non-ASCII digits", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseLrc(QString::fromUtf8(c.piece)), c.expected) << c.piece;
    }
}

TEST(ParseLrcTest, WholeTexts) {
    // Sorting must be stable, or first, second and third, all at 10000 ms, could change places.
    // The offset tag is skipped and not applied: "one" stays at 1500 ms despite +1000.
    const struct {
        const char* name;
        const char* text;
        Lines expected;
    } cases[] = {
        {"ordered by time", "[00:20.00]b\n[00:10.00]a", {at(10000, "a"), at(20000, "b")}},
        {"carriage returns",
         "[ar:Someone]\r\n[00:20.00]b\r\n\r\n[00:10.00]a\r\n",
         {at(10000, "a"), at(20000, "b")}},
        {"equal times keep their order",
         "[00:30]c\n[00:10]first\n[00:10]second\n[00:05]a\n[00:10]third",
         {at(5000, "a"), at(10000, "first"), at(10000, "second"), at(10000, "third"),
          at(30000, "c")}},
        {"tags, blanks and untimed lines skipped",
         "[ti:Titre]\n[offset:+1000]\n\n   \nplain line\n[00:01.5]one\n[00:02]\n[00:03]three",
         {at(1500, "one"), at(3000, "three")}},
        {"byte-order mark before the first stamp",
         "\xEF\xBB\xBF[00:01]first\n[00:02]second",
         {at(1000, "first"), at(2000, "second")}},
        {"empty", "", {}},
        {"only line feeds", "\n\n\n", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseLrc(QString::fromUtf8(c.text)), c.expected) << c.name;
    }
}

TEST(ParseLrcTest, TrackLyricsLinesAndHasLyrics) {
    // hasLyrics() looks for text that is not blank, whatever the flag says, while lines() depends
    // on the flag. A synced text without any stamp therefore has lyrics but no lines, and callers
    // must cope with that pair. Plain lines all get time 0.
    const struct {
        const char* name;
        TrackLyrics lyrics;
        bool hasLyrics;
        Lines lines;
    } cases[] = {
        {"none", {}, false, {}},
        {"none but synced", {std::nullopt, true}, false, {}},
        {"blank", {" \n\t\r\n ", false}, false, {}},
        {"plain", {"a\n\n  b  ", false}, true, {at(0, "a"), at(0, "b")}},
        {"plain keeps stamps as text",
         {"[00:01]a\r\nb", false},
         true,
         {at(0, "[00:01]a"), at(0, "b")}},
        {"synced", {"[00:02]b\n[00:01]a", true}, true, {at(1000, "a"), at(2000, "b")}},
        {"synced without a stamp", {"[ar:Someone]\nla la", true}, true, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.lyrics.hasLyrics(), c.hasLyrics) << c.name;
        EXPECT_EQ(c.lyrics.lines(), c.lines) << c.name;
    }
}

// A line becomes active at its exact start time. When several share a time the last one wins, so
// 10000 gives index 1 and not 0, and -1 means that nothing has started yet.
TEST(ParseLrcTest, ActiveLineIsTheLastThatHasStarted) {
    const Lines lines = {at(10000, "a"), at(10000, "b"), at(20000, "c"), at(30000, "d")};
    const struct {
        qint64 positionMs;
        qsizetype expected;
    } cases[] = {
        {0, -1},    {9999, -1}, {10000, 1}, {15000, 1},      {19999, 1},
        {20000, 2}, {29999, 2}, {30000, 3}, {10'000'000, 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(activeLyricIndex(lines, milliseconds(c.positionMs)), c.expected) << c.positionMs;
    }
    EXPECT_EQ(activeLyricIndex({}, milliseconds(5000)), -1);
    EXPECT_EQ(activeLyricIndex({at(0, "x")}, milliseconds(0)), 0);
}

// Whatever the server sends, parsing ends with ordered, trimmed, non-empty lines.
TEST(ParseLrcTest, AnyTextParsesWithoutFailure) {
    // The fixed seed makes every run use the same texts, so a failure can be repeated.
    std::mt19937 engine(11);
    // Stamp characters dominate, so that some texts come close to valid stamps. Every character
    // fits one UTF-16 unit, so indexing never splits one.
    const QString alphabet = QStringLiteral("[]:.0123456789 \t\r\nabcé東\u2028\uFEFF");
    auto randomText = [&](int length) {
        QString text;
        for (int i = 0; i < length; ++i) {
            text += alphabet[static_cast<qsizetype>(engine() % alphabet.size())];
        }
        return text;
    };
    QStringList texts;
    for (int i = 0; i < 300; ++i) {
        texts << randomText(static_cast<int>(engine() % 200));
    }
    // These lengths would expose parsing whose time or stack use grows badly with the input, for
    // instance over a run of 50000 spaces before the text.
    texts << QStringLiteral("[00:01.00]") + QString(200000, u'x') << QString(100000, u'[')
          << QString(100000, u'\n')
          << QStringLiteral("[00:01.00]") + QString(50000, u' ') + QStringLiteral("x")
          << QString::fromUtf16(u"[00:01.00]\xD800 lone surrogate");
    QString many;
    for (int i = 0; i < 10000; ++i) {
        many += QStringLiteral("[%1:%2.%3]line %4\n")
                    .arg((10000 - i) / 60, 2, 10, QLatin1Char('0'))
                    .arg((10000 - i) % 60, 2, 10, QLatin1Char('0'))
                    .arg(i % 100, 2, 10, QLatin1Char('0'))
                    .arg(i);
    }
    texts << many;

    for (const QString& text : texts) {
        const Lines lines = parseLrc(text);
        EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end(),
                                   [](const auto& a, const auto& b) { return a.time < b.time; }));
        for (const LyricLine& line : lines) {
            EXPECT_FALSE(line.text.isEmpty());
            EXPECT_EQ(line.text, line.text.trimmed());
            EXPECT_GE(line.time.count(), 0);
        }
        // This equivalence holds for plain lyrics only, since synced text without stamps breaks
        // it.
        const TrackLyrics plain(text, false);
        EXPECT_EQ(plain.lines().isEmpty(), !plain.hasLyrics());
    }
    const Lines manyLines = parseLrc(many);
    // The size must be asserted before front() and back(), which are undefined on an empty list.
    ASSERT_EQ(manyLines.size(), 10000);
    EXPECT_EQ(manyLines.front(), at(1990, "line 9999"));
    EXPECT_EQ(manyLines.back().text, QStringLiteral("line 0"));
}

}  // namespace
