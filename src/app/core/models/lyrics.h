#pragma once

#include <QDebug>
#include <QString>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <utility>

#include "core/models/json_read.h"

namespace vorelune {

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
