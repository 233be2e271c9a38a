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

// A user's named list of tracks. An immutable value whose equality is identity,
// like Album: copies are equal (and cheap), separate reads are not.
class Playlist {
public:
    struct Fields {
        QString id{};
        QString name{};
        std::optional<QString> coverFile{};
        qint64 trackCount = 0;
        QList<Track> tracks{};
    };

    Playlist();
    explicit Playlist(Fields fields);

    // Reads a server playlist object. Throws RecordFormatError when the cover
    // member, "description" or "updated_at" is not a text, or "track_count" is
    // not a number; every other oddity falls back to a default.
    static Playlist fromJson(const Json& object);

    const QString& id() const noexcept { return d_->id; }
    const QString& name() const noexcept { return d_->name; }
    const std::optional<QString>& coverFile() const noexcept { return d_->coverFile; }
    qint64 trackCount() const noexcept { return d_->trackCount; }
    const QList<Track>& tracks() const noexcept { return d_->tracks; }

    QString toString() const;

    friend bool operator==(const Playlist& a, const Playlist& b) noexcept { return a.d_ == b.d_; }
    friend size_t qHash(const Playlist& playlist, size_t seed = 0) noexcept {
        return ::qHash(playlist.d_.get(), seed);
    }

private:
    std::shared_ptr<const Fields> d_;
};

std::ostream& operator<<(std::ostream& out, const Playlist& playlist);
QDebug operator<<(QDebug debug, const Playlist& playlist);

}  // namespace vorelune

template <>
struct std::hash<vorelune::Playlist> {
    std::size_t operator()(const vorelune::Playlist& playlist) const noexcept {
        return qHash(playlist);
    }
};
