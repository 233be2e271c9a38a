/*
 * Reads, writes, compares, hashes and prints a record made of a track and a playback position. The
 * track part is handed to Track's own functions throughout, so this code adds just the two scalar
 * fields and the rule that a record needs a track object.
 */
#include "core/models/resume_info.h"

#include <QHashFunctions>
#include <ostream>

#include "core/models/record_format_error.h"

namespace vorelune {

ResumeInfo ResumeInfo::fromJson(const Json& object) {
    const Json* track = json::member(object, "track");
    if (track == nullptr || !track->is_object()) {
        throw RecordFormatError("ResumeInfo", "track", "an object");
    }
    // The type test comes before get<bool>, which throws on another kind; a 1 or "true" here reads
    // as false.
    const Json* playing = json::member(object, "was_playing");
    return ResumeInfo(Track::fromJson(*track),
                      json::truncatedInteger(json::member(object, "position_ms")).value_or(0),
                      playing != nullptr && playing->is_boolean() && playing->get<bool>());
}

OrderedJson ResumeInfo::toJson() const {
    OrderedJson out = OrderedJson::object();
    out["track"] = track_.toJson();
    out["position_ms"] = positionMs_;
    out["was_playing"] = wasPlaying_;
    return out;
}

QString ResumeInfo::toString() const {
    // The three values go through one arg call, which fills the places in a single pass: a title
    // containing %2 stays as it is, where chained calls would replace it.
    return QStringLiteral("ResumeInfo(track: %1, positionMs: %2, wasPlaying: %3)")
        .arg(track_.toString(), QString::number(positionMs_),
             wasPlaying_ ? QStringLiteral("true") : QStringLiteral("false"));
}

bool operator==(const ResumeInfo& a, const ResumeInfo& b) noexcept {
    return a.track_ == b.track_ && a.positionMs_ == b.positionMs_ && a.wasPlaying_ == b.wasPlaying_;
}

size_t qHash(const ResumeInfo& info, size_t seed) noexcept {
    return qHashMulti(seed, info.track(), info.positionMs(), info.wasPlaying());
}

std::ostream& operator<<(std::ostream& out, const ResumeInfo& info) {
    return out << info.toString().toStdString();
}

QDebug operator<<(QDebug debug, const ResumeInfo& info) {
    QDebugStateSaver saver(debug);
    debug.noquote() << info.toString();
    return debug;
}

}  // namespace vorelune
