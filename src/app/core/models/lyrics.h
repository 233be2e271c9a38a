#pragma once

#include <QDebug>
#include <QList>
#include <QString>
#include <chrono>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <utility>

#include "core/models/json_read.h"

namespace vorelune {

// One displayable line of lyrics.
struct LyricLine {
    // When the line starts; zero for plain lyrics.
    std::chrono::milliseconds time{0};
    // Trimmed, never empty.
    QString text;

    friend bool operator==(const LyricLine&, const LyricLine&) = default;
};

std::ostream& operator<<(std::ostream& out, const LyricLine& line);

// The time-stamped lines of an LRC text, ordered by time; lines with equal
// times keep their order in the text. Only a leading [m:ss], [m:ss.f] or
// [m:ss:f] stamp is read (one to three digits each for minutes and fraction);
// tags, untimed and empty lines are skipped. Never fails.
QList<LyricLine> parseLrc(const QString& text);

// The index of the line being sung at `position`: the last line whose time is
// not after it, or -1 before the first line. `lines` must be ordered by time.
qsizetype activeLyricIndex(const QList<LyricLine>& lines, std::chrono::milliseconds position);

// The lyrics text of one track, plain or LRC. An immutable value, equal when
// both fields are equal.
class TrackLyrics {
public:
    TrackLyrics() = default;
    TrackLyrics(std::optional<QString> lyrics, bool synced)
        : lyrics_(std::move(lyrics)), synced_(synced) {}

    // Reads a server lyrics object. Throws RecordFormatError when "lyrics" is
    // present but not a text. Only the JSON boolean true marks the text synced.
    static TrackLyrics fromJson(const Json& object);

    const std::optional<QString>& lyrics() const noexcept { return lyrics_; }
    // True when lyrics() is LRC text with time tags.
    bool synced() const noexcept { return synced_; }

    // True when there is text besides white space (even synced text without a
    // single time stamp).
    bool hasLyrics() const;
    // parseLrc of the text when synced, else its non-blank lines, trimmed, at
    // time zero. Computed at every call.
    QList<LyricLine> lines() const;

    QString toString() const;

    // Out of line for the same reason as Track's.
    friend bool operator==(const TrackLyrics& a, const TrackLyrics& b) noexcept;

private:
    std::optional<QString> lyrics_;
    bool synced_ = false;
};

size_t qHash(const TrackLyrics& lyrics, size_t seed = 0) noexcept;
std::ostream& operator<<(std::ostream& out, const TrackLyrics& lyrics);
QDebug operator<<(QDebug debug, const TrackLyrics& lyrics);

}  // namespace vorelune

template <>
struct std::hash<vorelune::TrackLyrics> {
    std::size_t operator()(const vorelune::TrackLyrics& lyrics) const noexcept {
        return vorelune::qHash(lyrics);
    }
};
