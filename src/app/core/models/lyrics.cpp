/*
 * Splits lyrics text into displayable lines and finds the one for a playback position.
 * TrackLyrics::fromJson takes the text and its synced flag, lines() picks parseLrc or plainLines
 * by that flag, and activeLyricIndex searches such a list. The search is a binary one and relies
 * on the sort at the end of parseLrc; plain lines satisfy it because their times are all zero.
 */
#include "core/models/lyrics.h"

#include <QHashFunctions>
#include <QRegularExpression>
#include <QStringView>
#include <algorithm>
#include <ostream>

namespace vorelune {

namespace {

// A leading time stamp: minutes, two-digit seconds (60 to 99 are taken as
// they are), an optional fraction after "." or ":", then the text.
const QRegularExpression& lrcLinePattern() {
    // Built on the first call and reused, as compiling a pattern is costly. Group 1 is the
    // minutes, 2 the seconds, 3 the fraction and 4 the text.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\[(\d{1,3}):(\d{2})(?:[.:](\d{1,3}))?\]\s*(.*)$)"));
    return pattern;
}

// Up to three digits read as thousandths, so "5" is 500 ms and "05" is 50 ms.
qint64 fractionMs(QStringView digits) {
    qint64 ms = 0;
    for (qsizetype i = 0; i < 3; ++i) {
        // Missing digits count as 0, so "45" goes 4, 45, 450, and an absent fraction gives 0.
        ms = ms * 10 + (i < digits.size() ? digits[i].digitValue() : 0);
    }
    return ms;
}

QList<LyricLine> plainLines(const QString& text) {
    QList<LyricLine> lines;
    for (QStringView piece : QStringView(text).split(u'\n')) {
        // Trimming also removes the carriage return of CRLF line ends.
        piece = piece.trimmed();
        if (!piece.isEmpty()) {
            lines.append(LyricLine{std::chrono::milliseconds(0), piece.toString()});
        }
    }
    return lines;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const LyricLine& line) {
    return out << "LyricLine(" << line.time.count() << " ms, " << line.text.toStdString() << ")";
}

QList<LyricLine> parseLrc(const QString& text) {
    QStringView body(text);
    // LRC files saved with a byte-order mark would otherwise lose their first
    // line: the mark is not white space, so the stamp would not lead.
    if (body.startsWith(QChar(0xFEFF))) {
        body = body.sliced(1);
    }
    QList<LyricLine> lines;
    for (QStringView piece : body.split(u'\n')) {
        // Trimmed before matching because the pattern is anchored to the start, so an indented
        // stamp would not match.
        piece = piece.trimmed();
        if (piece.isEmpty()) {
            continue;
        }
        const QRegularExpressionMatch match = lrcLinePattern().match(piece);
        if (!match.hasMatch()) {
            continue;
        }
        QString lineText = match.capturedView(4).trimmed().toString();
        if (lineText.isEmpty()) {
            continue;
        }
        const qint64 minutes = match.capturedView(1).toLongLong();
        const qint64 seconds = match.capturedView(2).toLongLong();
        // [01:23.45] gives 60000 + 23000 + 450 = 83450 ms.
        const qint64 ms = minutes * 60000 + seconds * 1000 + fractionMs(match.capturedView(3));
        lines.append(LyricLine{std::chrono::milliseconds(ms), std::move(lineText)});
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const LyricLine& a, const LyricLine& b) { return a.time < b.time; });
    return lines;
}

qsizetype activeLyricIndex(const QList<LyricLine>& lines, std::chrono::milliseconds position) {
    const auto after = std::upper_bound(
        lines.begin(), lines.end(), position,
        [](std::chrono::milliseconds at, const LyricLine& line) { return at < line.time; });
    // upper_bound stops at the first line after the position, and the one before it is active.
    // With times 1000, 2000, 2000 and position 2000 it stops at 3, giving 2; at 500 it stops at 0,
    // giving -1, as an empty list does.
    return (after - lines.begin()) - 1;
}

bool TrackLyrics::hasLyrics() const {
    return lyrics_ && !lyrics_->trimmed().isEmpty();
}

QList<LyricLine> TrackLyrics::lines() const {
    const QString text = lyrics_.value_or(QString());
    return synced_ ? parseLrc(text) : plainLines(text);
}

TrackLyrics TrackLyrics::fromJson(const Json& object) {
    // The kind is tested before get, which would throw on another one. Unlike in
    // json::boolFromJson, 1 or "true" does not count as true.
    const Json* synced = json::member(object, "synced");
    return TrackLyrics(
        json::requireOptionalText(json::member(object, "lyrics"), "TrackLyrics", "lyrics"),
        synced != nullptr && synced->is_boolean() && synced->get<bool>());
}

QString TrackLyrics::toString() const {
    return QStringLiteral("TrackLyrics(lyrics: %1, synced: %2)")
        .arg(lyrics_ ? *lyrics_ : QStringLiteral("null"),
             synced_ ? QStringLiteral("true") : QStringLiteral("false"));
}

bool operator==(const TrackLyrics& a, const TrackLyrics& b) noexcept {
    return a.lyrics_ == b.lyrics_ && a.synced_ == b.synced_;
}

size_t qHash(const TrackLyrics& lyrics, size_t seed) noexcept {
    // Absent and empty text are unequal, yet value_or makes both an empty string, so has_value is
    // hashed to tell them apart.
    return qHashMulti(seed, lyrics.lyrics().has_value(), lyrics.lyrics().value_or(QString()),
                      lyrics.synced());
}

std::ostream& operator<<(std::ostream& out, const TrackLyrics& lyrics) {
    return out << lyrics.toString().toStdString();
}

QDebug operator<<(QDebug debug, const TrackLyrics& lyrics) {
    QDebugStateSaver saver(debug);
    debug.noquote() << lyrics.toString();
    return debug;
}

}  // namespace vorelune
