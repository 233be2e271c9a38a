#pragma once

#include <QDebug>
#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <utility>

#include "core/models/json_read.h"
#include "core/models/track.h"

namespace vorelune {

// Where the account last stopped listening: the track, the position in it and
// whether it was playing. An immutable value, equal when all three fields are.
class ResumeInfo {
public:
    ResumeInfo() = default;
    ResumeInfo(Track track, qint64 positionMs, bool wasPlaying)
        : track_(std::move(track)), positionMs_(positionMs), wasPlaying_(wasPlaying) {}

    // Reads a server resume object. Throws RecordFormatError when "track" is not
    // an object (missing included): a record without its track cannot be resumed.
    // "position_ms" is any number with its fraction dropped, "was_playing" a
    // boolean; missing, null or another kind gives 0 and false.
    static ResumeInfo fromJson(const Json& object);
    // {"track": ..., "position_ms": <integer>, "was_playing": <boolean>}.
    OrderedJson toJson() const;

    const Track& track() const noexcept { return track_; }
    qint64 positionMs() const noexcept { return positionMs_; }
    bool wasPlaying() const noexcept { return wasPlaying_; }

    // "ResumeInfo(track: Track(...), positionMs: 95000, wasPlaying: true)".
    QString toString() const;

    // Out of line for the same reason as Track's.
    friend bool operator==(const ResumeInfo& a, const ResumeInfo& b) noexcept;

private:
    Track track_;
    qint64 positionMs_ = 0;
    bool wasPlaying_ = false;
};

size_t qHash(const ResumeInfo& info, size_t seed = 0) noexcept;
std::ostream& operator<<(std::ostream& out, const ResumeInfo& info);
QDebug operator<<(QDebug debug, const ResumeInfo& info);

}  // namespace vorelune

template <>
struct std::hash<vorelune::ResumeInfo> {
    std::size_t operator()(const vorelune::ResumeInfo& info) const noexcept {
        return vorelune::qHash(info);
    }
};
