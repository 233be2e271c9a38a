#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "core/di/provider.h"
#include "core/models/playlist.h"
#include "core/models/track.h"

namespace vorelune {

// The library changes that the library screens and the track menu make. By
// default each one is the favourites' toggle or the playlists' action of the
// same name; tests replace the whole set to answer as they please.
struct LibraryEdits {
    std::function<QCoro::Task<>(Track)> toggleFavorite;
    std::function<QCoro::Task<Playlist>(QString name)> createPlaylist;
    std::function<QCoro::Task<>(QString id, QString name)> renamePlaylist;
    std::function<QCoro::Task<>(QString id)> deletePlaylist;
    std::function<QCoro::Task<>(QString id, QStringList trackIds)> addTracks;
    std::function<QCoro::Task<>(QString id, QString trackId)> removeTrack;
};

extern const di::Provider<std::shared_ptr<LibraryEdits>> libraryEditsProvider;

}  // namespace vorelune
