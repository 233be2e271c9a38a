#include "core/models/playlist.h"

#include <ostream>
#include <utility>

namespace vorelune {

namespace {

constexpr const char* kRecord = "Playlist";

}  // namespace

Playlist::Playlist() : d_(std::make_shared<const Fields>()) {}

Playlist::Playlist(Fields fields) : d_(std::make_shared<const Fields>(std::move(fields))) {}

Playlist Playlist::fromJson(const Json& object) {
    // Read for validation only: a wrong kind here means a document we do not
    // understand, even though neither value is kept.
    json::requireOptionalText(json::member(object, "description"), kRecord, "description");
    json::requireOptionalText(json::member(object, "updated_at"), kRecord, "updated_at");
    return Playlist(Fields{
        .id = json::textForm(json::member(object, "id")),
        .name = json::textForm(json::member(object, "name")),
        // The reverse of the track's order: playlists name the file "cover_file".
        .coverFile = json::requireOptionalText(json::firstPresent(object, {"cover_file", "cover"}),
                                               kRecord, "coverFile"),
        .trackCount =
            json::requireInteger(json::member(object, "track_count"), kRecord, "trackCount"),
        .tracks = trackListFromJson(json::member(object, "tracks")),
    });
}

QString Playlist::toString() const {
    return QStringLiteral("Playlist(id: %1, name: %2, coverFile: %3, trackCount: %4, tracks: %5)")
        .arg(d_->id, d_->name, d_->coverFile ? *d_->coverFile : QStringLiteral("null"),
             QString::number(d_->trackCount), QString::number(d_->tracks.size()));
}

std::ostream& operator<<(std::ostream& out, const Playlist& playlist) {
    return out << playlist.toString().toStdString();
}

QDebug operator<<(QDebug debug, const Playlist& playlist) {
    QDebugStateSaver saver(debug);
    debug.noquote() << playlist.toString();
    return debug;
}

}  // namespace vorelune
