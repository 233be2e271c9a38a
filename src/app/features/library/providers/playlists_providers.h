#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

#include "core/di/family.h"
#include "core/di/future_provider.h"
#include "core/di/provider.h"
#include "core/models/playlist.h"

namespace vorelune::di {
class Container;
}

namespace vorelune {

// The account's playlists, in the server's order (without their tracks).
extern const di::FutureProvider<QList<Playlist>> playlistsProvider;
// One playlist with its tracks, by playlist id.
extern const di::Family<di::FutureProvider<Playlist>, QString> playlistDetailProvider;

// The playlist changes. Each asks the server first; only once it agreed are
// the values it touched fetched again (the list, then that playlist). A
// failure is rethrown unchanged and nothing is fetched again.
class PlaylistsActions {
public:
    explicit PlaylistsActions(di::Container& container);

    QCoro::Task<Playlist> create(QString name);
    QCoro::Task<> rename(QString id, QString name);
    QCoro::Task<> deletePlaylist(QString id);
    QCoro::Task<> addTracks(QString id, QStringList trackIds);
    QCoro::Task<> removeTrack(QString id, QString trackId);

private:
    // A change in flight may outlive the container (and these actions): it
    // checks `lifetime_` before it invalidates anything.
    di::Container* container_;
    std::weak_ptr<const void> lifetime_;
};

extern const di::Provider<std::shared_ptr<PlaylistsActions>> playlistsActionsProvider;

}  // namespace vorelune
