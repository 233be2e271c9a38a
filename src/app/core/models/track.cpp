/*
 * Converts a track between server JSON, a value object and text. Reading takes two steps: a read
 * function picks the member from the key spellings it accepts, then fromJson converts what was
 * found, a null pointer standing for nothing. Writing uses one spelling per field, each of them
 * among those the read functions know, so the two sides have to change together. Equality, hashing
 * and copyWith work on the same nine fields, so a new field concerns each of them.
 */
#include "core/models/track.h"

#include <QHashFunctions>
#include <ostream>
#include <utility>

namespace vorelune {

namespace {

void appendField(QString& out, QLatin1StringView name, const QString& value) {
    out += name;
    out += value;
}

// Absent prints as null and "" as nothing, so the two can be told apart in a log.
void appendField(QString& out, QLatin1StringView name, const std::optional<QString>& value) {
    out += name;
    out += value ? *value : QStringLiteral("null");
}

OrderedJson optionalToJson(const std::optional<QString>& value) {
    return value ? OrderedJson(value->toStdString()) : OrderedJson(nullptr);
}

// The leading :: is needed: inside this namespace the qHash declared for Track hides Qt's
// overloads, and a quint8 has no namespace of its own to find them through.
size_t hashOptional(const std::optional<QString>& value, size_t seed) noexcept {
    // Absent and "" must hash apart as often as possible, not just compare apart.
    return value ? ::qHash(*value, seed) : ::qHash(quint8(0xA5), seed);
}

}  // namespace

Track::Track(Fields fields)
    : id_(std::move(fields.id)),
      title_(std::move(fields.title)),
      artist_(std::move(fields.artist)),
      album_(std::move(fields.album)),
      coverFile_(std::move(fields.coverFile)),
      coverUrl_(std::move(fields.coverUrl)),
      streamUrl_(std::move(fields.streamUrl)),
      durationMs_(fields.durationMs),
      isFavorite_(fields.isFavorite) {}

const Json* Track::readId(const Json& object) noexcept {
    return json::firstPresent(object, {"id", "track_id"});
}

const Json* Track::readTitle(const Json& object) noexcept {
    return json::firstPresent(object, {"title", "name", "track_title"});
}

const Json* Track::readArtist(const Json& object) noexcept {
    return json::firstPresent(object, {"artist", "author", "track_artist"});
}

const Json* Track::readAlbum(const Json& object) noexcept {
    return json::firstPresent(object, {"album", "album_title", "album_name"});
}

const Json* Track::readCoverFile(const Json& object) noexcept {
    // "cover" before "cover_file": older servers put the file name there.
    return json::firstPresent(object, {"coverFile", "cover", "cover_file"});
}

// "cover" is shared with readCoverFile and stands last here, so a key meant for the URL wins over
// it.
const Json* Track::readCoverUrl(const Json& object) noexcept {
    return json::firstPresent(object, {"coverUrl", "cover_url", "cover"});
}

const Json* Track::readStreamUrl(const Json& object) noexcept {
    return json::firstPresent(object, {"streamUrl", "stream_url", "stream"});
}

// The key decides the unit, and a millisecond key that is present ends the search even if its
// value is no number: {"duration_ms": "x", "duration": 215} gives a duration of 0, while
// {"duration": 215} alone gives 215000.
Track::RawDuration Track::readDurationMs(const Json& object) noexcept {
    if (const Json* ms = json::firstPresent(object, {"duration_ms", "durationMs"})) {
        return {ms, DurationUnit::Milliseconds};
    }
    return {json::firstPresent(object, {"duration_seconds", "duration"}), DurationUnit::Seconds};
}

const Json* Track::readIsFavorite(const Json& object) noexcept {
    return json::firstPresent(object, {"isFavorite", "is_favorite", "favorite"});
}

std::optional<QString> coverFileFromJson(const Json* value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    if (value->is_string()) {
        return json::optionalText(value);
    }
    if (value->is_object()) {
        // A key without a text passes the turn to the next one, so {"path": "a.jpg", "id": "7"}
        // gives a.jpg.
        for (std::string_view key : {"file", "path", "filename", "id"}) {
            if (auto text = json::optionalText(json::member(*value, key))) {
                return text;
            }
        }
    }
    return std::nullopt;
}

qint64 durationMsFromJson(Track::RawDuration raw) noexcept {
    const Json* value = raw.value;
    if (value == nullptr || !value->is_number()) {
        return 0;
    }
    if (raw.unit == Track::DurationUnit::Milliseconds) {
        return json::truncatedInteger(value).value_or(0);
    }
    // Fractional seconds are scaled before rounding, which keeps the part below a second: 12.3456
    // becomes 12345.6 and then 12346. get_ptr yields a pointer instead of throwing, which suits a
    // noexcept function.
    if (value->is_number_float()) {
        return json::roundToInt64(*value->get_ptr<const Json::number_float_t*>() * 1000.0);
    }
    // Whole seconds: exact integer arithmetic, saturated by truncatedInteger first.
    return json::saturatingMultiply(json::truncatedInteger(value).value_or(0), 1000);
}

QList<Track> trackListFromJson(const Json* value) {
    QList<Track> tracks;
    if (value == nullptr || !value->is_array()) {
        return tracks;
    }
    // An upper bound: entries that are not objects are skipped below, since fromJson would turn
    // each of them into a blank track.
    tracks.reserve(static_cast<qsizetype>(value->size()));
    for (const Json& entry : *value) {
        if (entry.is_object()) {
            tracks.append(Track::fromJson(entry));
        }
    }
    return tracks;
}

Track Track::fromJson(const Json& object) {
    Track track;
    track.id_ = json::textOrEmpty(readId(object));
    track.title_ = json::textOrEmpty(readTitle(object));
    track.artist_ = json::textOrEmpty(readArtist(object));
    // These four texts stay absent when missing instead of becoming "", a difference that equality
    // and toJson keep.
    track.album_ = json::optionalText(readAlbum(object));
    track.coverFile_ = coverFileFromJson(readCoverFile(object));
    track.coverUrl_ = json::optionalText(readCoverUrl(object));
    track.streamUrl_ = json::optionalText(readStreamUrl(object));
    track.durationMs_ = durationMsFromJson(readDurationMs(object));
    track.isFavorite_ = json::boolFromJson(readIsFavorite(object));
    return track;
}

OrderedJson Track::toJson() const {
    OrderedJson out = OrderedJson::object();
    out["id"] = id_.toStdString();
    out["title"] = title_.toStdString();
    out["artist"] = artist_.toStdString();
    out["album"] = optionalToJson(album_);
    out["cover_file"] = optionalToJson(coverFile_);
    out["cover_url"] = optionalToJson(coverUrl_);
    out["stream_url"] = optionalToJson(streamUrl_);
    // Written in milliseconds under a key that reads as milliseconds, so a reload does not scale
    // it again.
    out["duration_ms"] = durationMs_;
    out["is_favorite"] = isFavorite_;
    return out;
}

Track Track::copyWith(const Changes& changes) const {
    Track copy = *this;
    // For fields that always hold a value: unset means keep, and a given "", 0 or false is still
    // written.
    auto apply = [](auto& field, const auto& given) {
        if (given) {
            field = *given;
        }
    };
    // An unset optional already means keep, so removing a value needs the separate flag. It is
    // tested first: {.album = "x", .clearAlbum = true} leaves album absent.
    auto applyOptional = [](std::optional<QString>& field, const std::optional<QString>& given,
                            bool clear) {
        if (clear) {
            field.reset();
        } else if (given) {
            field = given;
        }
    };
    apply(copy.id_, changes.id);
    apply(copy.title_, changes.title);
    apply(copy.artist_, changes.artist);
    applyOptional(copy.album_, changes.album, changes.clearAlbum);
    applyOptional(copy.coverFile_, changes.coverFile, changes.clearCoverFile);
    applyOptional(copy.coverUrl_, changes.coverUrl, changes.clearCoverUrl);
    applyOptional(copy.streamUrl_, changes.streamUrl, changes.clearStreamUrl);
    apply(copy.durationMs_, changes.durationMs);
    apply(copy.isFavorite_, changes.isFavorite);
    return copy;
}

QString Track::toString() const {
    QString out;
    appendField(out, QLatin1StringView("Track(id: "), id_);
    appendField(out, QLatin1StringView(", title: "), title_);
    appendField(out, QLatin1StringView(", artist: "), artist_);
    appendField(out, QLatin1StringView(", album: "), album_);
    appendField(out, QLatin1StringView(", coverFile: "), coverFile_);
    appendField(out, QLatin1StringView(", coverUrl: "), coverUrl_);
    appendField(out, QLatin1StringView(", streamUrl: "), streamUrl_);
    out += QLatin1StringView(", durationMs: ") + QString::number(durationMs_);
    out += QLatin1StringView(", isFavorite: ") +
           (isFavorite_ ? QLatin1StringView("true") : QLatin1StringView("false"));
    out += u')';
    return out;
}

bool operator==(const Track& a, const Track& b) noexcept {
    return a.id_ == b.id_ && a.title_ == b.title_ && a.artist_ == b.artist_ &&
           a.album_ == b.album_ && a.coverFile_ == b.coverFile_ && a.coverUrl_ == b.coverUrl_ &&
           a.streamUrl_ == b.streamUrl_ && a.durationMs_ == b.durationMs_ &&
           a.isFavorite_ == b.isFavorite_;
}

size_t qHash(const Track& track, size_t seed) noexcept {
    size_t hash = qHashMulti(seed, track.id(), track.title(), track.artist(), track.durationMs(),
                             track.isFavorite());
    // Each result seeds the next, so the order counts: a text in album and the same text in
    // coverFile go through different chains. The list holds pointers to spare a copy of each
    // optional.
    for (const auto* field :
         {&track.album(), &track.coverFile(), &track.coverUrl(), &track.streamUrl()}) {
        hash = hashOptional(*field, hash);
    }
    return hash;
}

std::ostream& operator<<(std::ostream& out, const Track& track) {
    return out << track.toString().toStdString();
}

QDebug operator<<(QDebug debug, const Track& track) {
    // Puts back the caller's quoting when it goes out of scope; noquote keeps the text from being
    // printed in quotes and escaped.
    QDebugStateSaver saver(debug);
    debug.noquote() << track.toString();
    return debug;
}

}  // namespace vorelune
