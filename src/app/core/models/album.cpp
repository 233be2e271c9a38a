/*
 * Builds albums from server JSON and renders them as text. Each album points to one constant
 * Fields object that its copies share, so reading needs no locking or copying of fields, and that
 * pointer also serves as the album's identity. The key lookups sit in small static readers, which
 * fromJson combines with lenient conversions for the texts and strict ones for covers and numbers.
 */
#include "core/models/album.h"

#include <QHashFunctions>
#include <ostream>
#include <utility>

namespace vorelune {

namespace {

constexpr const char* kRecord = "Album";

QString optionalToString(const std::optional<QString>& value) {
    return value ? *value : QStringLiteral("null");
}

}  // namespace

// Even a default album owns a Fields object, because the accessors dereference d_ without a null
// check. Each call allocates its own, so two default albums are not equal.
Album::Album() : d_(std::make_shared<const Fields>()) {}

Album::Album(Fields fields) : d_(std::make_shared<const Fields>(std::move(fields))) {}

const Json* Album::readId(const Json& object) noexcept {
    return json::firstPresent(object, {"id", "album_id"});
}

const Json* Album::readTitle(const Json& object) noexcept {
    return json::firstPresent(object, {"title", "name", "album_title"});
}

const Json* Album::readArtist(const Json& object) noexcept {
    return json::firstPresent(object, {"artist", "author", "album_artist"});
}

const Json* Album::readCoverUrl(const Json& object) noexcept {
    return json::firstPresent(object, {"coverUrl", "cover_url"});
}

// The initialisers run in the order written, so when several members are malformed the first
// strict one, coverFile, decides which error is thrown. The order must also follow the declaration
// of Fields, as C++ requires of designated initialisers.
Album Album::fromJson(const Json& object) {
    return Album(Fields{
        .id = json::textForm(readId(object)),
        .title = json::textForm(readTitle(object)),
        .artist = json::textForm(readArtist(object)),
        .coverFile = json::requireOptionalText(Track::readCoverFile(object), kRecord, "coverFile"),
        .coverUrl = json::requireOptionalText(readCoverUrl(object), kRecord, "coverUrl"),
        .trackCount =
            json::requireInteger(json::member(object, "track_count"), kRecord, "trackCount"),
        .durationMs =
            json::requireInteger(json::member(object, "duration_ms"), kRecord, "durationMs"),
        .tracks = trackListFromJson(json::member(object, "tracks")),
    });
}

qint64 Album::totalDurationMs() const noexcept {
    // Zero or a negative value counts as not announced: with durationMs 0 and tracks of 180000 and
    // 200000 the result is 380000.
    if (d_->durationMs > 0) {
        return d_->durationMs;
    }
    qint64 total = 0;
    for (const Track& track : d_->tracks) {
        // Track lengths come from outside, and a plain signed addition that overflowed would be
        // undefined behaviour.
        total = json::saturatingAdd(total, track.durationMs());
    }
    return total;
}

QString Album::toString() const {
    // All values go into a single arg() call, so a title that contains "%3" is printed as it is;
    // chained calls would substitute into it. Tracks appear as a count only.
    return QStringLiteral(
               "Album(id: %1, title: %2, artist: %3, coverFile: %4, coverUrl: %5, trackCount: "
               "%6, durationMs: %7, tracks: %8)")
        .arg(d_->id, d_->title, d_->artist, optionalToString(d_->coverFile),
             optionalToString(d_->coverUrl), QString::number(d_->trackCount),
             QString::number(d_->durationMs), QString::number(d_->tracks.size()));
}

std::ostream& operator<<(std::ostream& out, const Album& album) {
    return out << album.toString().toStdString();
}

QDebug operator<<(QDebug debug, const Album& album) {
    // The saver restores the stream's quoting and spacing on return, so noquote() does not leak
    // into what the caller prints next.
    QDebugStateSaver saver(debug);
    debug.noquote() << album.toString();
    return debug;
}

}  // namespace vorelune
