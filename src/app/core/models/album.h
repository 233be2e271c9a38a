#pragma once

#include <QDebug>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>

#include "core/models/json_read.h"
#include "core/models/track.h"

namespace vorelune {

// A titled group of tracks. An immutable value whose equality is identity:
// copies of one album are equal, two reads of the same server album are not.
// Copies are cheap (the fields are shared).
class Album {
public:
    struct Fields {
        QString id{};
        QString title{};
        QString artist{};
        std::optional<QString> coverFile{};
        std::optional<QString> coverUrl{};
        qint64 trackCount = 0;
        qint64 durationMs = 0;
        QList<Track> tracks{};
    };

    Album();
    explicit Album(Fields fields);

    // Reads a server album object. Throws RecordFormatError when a cover member
    // is not a text or "track_count"/"duration_ms" is not a number; every other
    // oddity falls back to a default.
    static Album fromJson(const Json& object);

    const QString& id() const noexcept { return d_->id; }
    const QString& title() const noexcept { return d_->title; }
    const QString& artist() const noexcept { return d_->artist; }
    const std::optional<QString>& coverFile() const noexcept { return d_->coverFile; }
    const std::optional<QString>& coverUrl() const noexcept { return d_->coverUrl; }
    qint64 trackCount() const noexcept { return d_->trackCount; }
    qint64 durationMs() const noexcept { return d_->durationMs; }
    const QList<Track>& tracks() const noexcept { return d_->tracks; }

    // durationMs when the server announced one, else the sum over the tracks.
    qint64 totalDurationMs() const noexcept;

    QString toString() const;

    friend bool operator==(const Album& a, const Album& b) noexcept { return a.d_ == b.d_; }
    // Identity equality, so the identity is what is hashed.
    friend size_t qHash(const Album& album, size_t seed = 0) noexcept {
        return ::qHash(album.d_.get(), seed);
    }

    // The album's own key lists; the cover file uses Track::readCoverFile.
    static const Json* readId(const Json& object) noexcept;
    static const Json* readTitle(const Json& object) noexcept;
    static const Json* readArtist(const Json& object) noexcept;
    static const Json* readCoverUrl(const Json& object) noexcept;

private:
    std::shared_ptr<const Fields> d_;
};

std::ostream& operator<<(std::ostream& out, const Album& album);
QDebug operator<<(QDebug debug, const Album& album);

}  // namespace vorelune

template <>
struct std::hash<vorelune::Album> {
    std::size_t operator()(const vorelune::Album& album) const noexcept { return qHash(album); }
};
