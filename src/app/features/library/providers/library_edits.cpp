/*
 * Fills the LibraryEdits set with functions that forward to the favourites notifier or to the
 * playlists actions. Each call looks its target up in the container at that moment, then starts a
 * coroutine that keeps the target alive until the request ends. A failure in the awaited operation
 * reaches the caller through the returned task.
 */
#include "features/library/providers/library_edits.h"

#include <utility>

#include "core/di/container.h"
#include "core/di/ref.h"
#include "features/library/providers/favorites_provider.h"
#include "features/library/providers/playlists_providers.h"

namespace vorelune {

namespace {

// The favourites are auto-dispose: they are kept alive until the toggle is
// over, so that a rollback lands on the list that was changed.
QCoro::Task<> toggleFavoriteIn(di::Container* container, Track track) {
    // The callback is empty because the subscription matters only for its lifetime: it sits in the
    // coroutine frame and is released on success and on failure alike. It has to exist before the
    // notifier is read below.
    di::Subscription keep =
        container->listen(favoritesProvider, [](const std::optional<di::AsyncValue<QList<Track>>>&,
                                                const di::AsyncValue<QList<Track>>&) {});
    co_await container->read(favoritesProvider.notifier()).toggle(std::move(track));
}

// The action object is auto-dispose: each call holds it until it ends (a
// coroutine's parameters live in its frame).
QCoro::Task<Playlist> create(std::shared_ptr<PlaylistsActions> actions, QString name) {
    co_return co_await actions->create(std::move(name));
}
QCoro::Task<> rename(std::shared_ptr<PlaylistsActions> actions, QString id, QString name) {
    co_await actions->rename(std::move(id), std::move(name));
}
QCoro::Task<> remove(std::shared_ptr<PlaylistsActions> actions, QString id) {
    co_await actions->deletePlaylist(std::move(id));
}
QCoro::Task<> addTracks(std::shared_ptr<PlaylistsActions> actions, QString id,
                        QStringList trackIds) {
    co_await actions->addTracks(std::move(id), std::move(trackIds));
}
QCoro::Task<> removeTrack(std::shared_ptr<PlaylistsActions> actions, QString id, QString trackId) {
    co_await actions->removeTrack(std::move(id), std::move(trackId));
}

}  // namespace

const di::Provider<std::shared_ptr<LibraryEdits>> libraryEditsProvider{
    [](di::Ref& ref) {
        // Captured as a plain pointer, which keeps nothing alive: the functions below may be
        // called only while the container exists.
        di::Container* container = &ref.container();
        auto edits = std::make_shared<LibraryEdits>();
        edits->toggleFavorite = [container](Track track) {
            return toggleFavoriteIn(container, std::move(track));
        };
        // Read anew for each call; a pointer stored here would hold one actions object for as long
        // as the set lives.
        auto actions = [container] { return container->read(playlistsActionsProvider); };
        edits->createPlaylist = [actions](QString name) { return create(actions(), name); };
        // The lambda is no coroutine: actions() runs before the task exists, so an exception from
        // that read leaves the call directly.
        edits->renamePlaylist = [actions](QString id, QString name) {
            return rename(actions(), id, name);
        };
        edits->deletePlaylist = [actions](QString id) { return remove(actions(), id); };
        edits->addTracks = [actions](QString id, QStringList trackIds) {
            return addTracks(actions(), id, trackIds);
        };
        edits->removeTrack = [actions](QString id, QString trackId) {
            return removeTrack(actions(), id, trackId);
        };
        return edits;
    },
    {.name = "libraryEditsProvider"}};

}  // namespace vorelune
