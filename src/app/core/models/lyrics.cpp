#include "core/models/lyrics.h"

#include <QHashFunctions>
#include <ostream>

namespace vorelune {

TrackLyrics TrackLyrics::fromJson(const Json& object) {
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
