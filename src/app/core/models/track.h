#pragma once

#include <QDebug>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>

#include "core/models/json_read.h"

namespace vorelune {

// One playable piece of the catalogue. An immutable value: equal when all nine
// fields are equal.
class Track {
public:
    // Everything a track holds, for building one in code with designated
    // initialisers (every member has an initialiser so that omitting some does
    // not warn).
    struct Fields {
        QString id{};
        QString title{};
        QString artist{};
        std::optional<QString> album{};
        std::optional<QString> coverFile{};
        std::optional<QString> coverUrl{};
        std::optional<QString> streamUrl{};
        qint64 durationMs = 0;
        bool isFavorite = false;
    };

    // The fields copyWith replaces; a field left unset keeps its value. An
    // optional field is made absent with its clear flag, which wins over a
    // value given for the same field in the same call:
    //   track.copyWith({.isFavorite = true});
    //   track.copyWith({.clearStreamUrl = true});
    struct Changes {
        std::optional<QString> id{};
        std::optional<QString> title{};
        std::optional<QString> artist{};
        std::optional<QString> album{};
        std::optional<QString> coverFile{};
        std::optional<QString> coverUrl{};
        std::optional<QString> streamUrl{};
        std::optional<qint64> durationMs{};
        std::optional<bool> isFavorite{};
        bool clearAlbum = false;
        bool clearCoverFile = false;
        bool clearCoverUrl = false;
        bool clearStreamUrl = false;
    };

    enum class DurationUnit { Milliseconds, Seconds };
    // A duration member as found, with the unit its key implies.
    struct RawDuration {
        const Json* value = nullptr;
        DurationUnit unit = DurationUnit::Milliseconds;
    };

    Track() = default;
    explicit Track(Fields fields);

    // Reads a server track object. Never fails: every missing or oddly typed
    // member falls back to its field's default (a value that is not an object
    // reads as an empty one).
    static Track fromJson(const Json& object);
    // The snake-case form that fromJson reads back to an equal track; absent
    // fields are written as null.
    OrderedJson toJson() const;

    Track copyWith(const Changes& changes) const;

    const QString& id() const noexcept { return id_; }
    const QString& title() const noexcept { return title_; }
    const QString& artist() const noexcept { return artist_; }
    const std::optional<QString>& album() const noexcept { return album_; }
    const std::optional<QString>& coverFile() const noexcept { return coverFile_; }
    const std::optional<QString>& coverUrl() const noexcept { return coverUrl_; }
    const std::optional<QString>& streamUrl() const noexcept { return streamUrl_; }
    qint64 durationMs() const noexcept { return durationMs_; }
    bool isFavorite() const noexcept { return isFavorite_; }

    // "Track(id: a, title: ..., album: null, ..., isFavorite: false)".
    QString toString() const;

    // Out of line: inlined comparisons of std::optional<QString> trip GCC's
    // maybe-uninitialized false positive in callers built with sanitizers.
    friend bool operator==(const Track& a, const Track& b) noexcept;

    // The member each field is read from: the value of the first of its keys
    // present and not null, or nullptr.
    static const Json* readId(const Json& object) noexcept;
    static const Json* readTitle(const Json& object) noexcept;
    static const Json* readArtist(const Json& object) noexcept;
    static const Json* readAlbum(const Json& object) noexcept;
    static const Json* readCoverFile(const Json& object) noexcept;
    static const Json* readCoverUrl(const Json& object) noexcept;
    static const Json* readStreamUrl(const Json& object) noexcept;
    static RawDuration readDurationMs(const Json& object) noexcept;
    static const Json* readIsFavorite(const Json& object) noexcept;

private:
    QString id_;
    QString title_;
    QString artist_;
    std::optional<QString> album_;
    std::optional<QString> coverFile_;
    std::optional<QString> coverUrl_;
    std::optional<QString> streamUrl_;
    qint64 durationMs_ = 0;
    bool isFavorite_ = false;
};

// A cover member: a text as is; an object gives the first of its "file",
// "path", "filename", "id" that holds a text; anything else gives nothing.
std::optional<QString> coverFileFromJson(const Json* value);

// Milliseconds from a duration member: 0 unless it is a JSON number (numbers
// written as text included); seconds are scaled and rounded half away from
// zero, milliseconds truncated toward zero. Saturates instead of overflowing.
qint64 durationMsFromJson(Track::RawDuration raw) noexcept;

// The tracks of an album or playlist: the object entries of a JSON list, in
// order; other entries are skipped, and anything but a list gives no tracks.
QList<Track> trackListFromJson(const Json* value);

size_t qHash(const Track& track, size_t seed = 0) noexcept;
std::ostream& operator<<(std::ostream& out, const Track& track);
QDebug operator<<(QDebug debug, const Track& track);

}  // namespace vorelune

template <>
struct std::hash<vorelune::Track> {
    std::size_t operator()(const vorelune::Track& track) const noexcept {
        return vorelune::qHash(track);
    }
};
