#include "features/library/providers/playlists_providers.h"

#include <utility>

#include "core/di/container.h"
#include "core/di/errors.h"
#include "features/library/data/playlists_repository.h"

namespace vorelune {

const di::FutureProvider<QList<Playlist>> playlistsProvider{
    [](di::Ref& ref) -> QCoro::Task<QList<Playlist>> {
        const std::shared_ptr<PlaylistsRepository> repository =
            ref.watch(playlistsRepositoryProvider);
        co_return co_await repository->getPlaylists();
    },
    {.name = "playlistsProvider", .autoDispose = true}};

const di::Family<di::FutureProvider<Playlist>, QString> playlistDetailProvider{
    [](di::Ref& ref, QString id) -> QCoro::Task<Playlist> {
        const std::shared_ptr<PlaylistsRepository> repository =
            ref.watch(playlistsRepositoryProvider);
        co_return co_await repository->getPlaylist(id);
    },
    {.name = "playlistDetailProvider", .autoDispose = true}};

namespace {

// What a change needs once it went through. Held by value in the change's
// coroutine: the actions object may be gone by then, and so may the container.
struct Target {
    di::Container* container;
    std::weak_ptr<const void> lifetime;

    bool usable() const { return !lifetime.expired() && !container->isDisposed(); }

    std::shared_ptr<PlaylistsRepository> repository() const {
        if (!usable()) {
            throw di::ContainerDisposedError();
        }
        return container->read(playlistsRepositoryProvider);
    }

    // The list first, then the one playlist the change touched.
    void changed(const QString& id) const {
        if (!usable()) {
            return;
        }
        container->invalidate(playlistsProvider);
        container->invalidate(playlistDetailProvider(id));
    }
};

// The operation's own task is created inside these coroutines, so that a
// failure to reach the repository reaches the caller through the task too.

QCoro::Task<Playlist> createThenRefresh(Target target, QString name) {
    const std::shared_ptr<PlaylistsRepository> repository = target.repository();
    const Playlist created = co_await repository->createPlaylist(std::move(name));
    if (target.usable()) {
        target.container->invalidate(playlistsProvider);
    }
    co_return created;
}

QCoro::Task<> renameThenRefresh(Target target, QString id, QString name) {
    // The server answers with the renamed playlist; the list and the detail
    // fetched again say the same.
    const std::shared_ptr<PlaylistsRepository> repository = target.repository();
    co_await repository->renamePlaylist(id, std::move(name));
    target.changed(id);
}

QCoro::Task<> deleteThenRefresh(Target target, QString id) {
    const std::shared_ptr<PlaylistsRepository> repository = target.repository();
    co_await repository->deletePlaylist(id);
    target.changed(id);
}

QCoro::Task<> addTracksThenRefresh(Target target, QString id, QStringList trackIds) {
    const std::shared_ptr<PlaylistsRepository> repository = target.repository();
    co_await repository->addTracks(id, std::move(trackIds));
    target.changed(id);
}

QCoro::Task<> removeTrackThenRefresh(Target target, QString id, QString trackId) {
    const std::shared_ptr<PlaylistsRepository> repository = target.repository();
    co_await repository->removeTrack(id, std::move(trackId));
    target.changed(id);
}

}  // namespace

PlaylistsActions::PlaylistsActions(di::Container& container)
    : container_(&container), lifetime_(container.lifetime()) {}

QCoro::Task<Playlist> PlaylistsActions::create(QString name) {
    return createThenRefresh({container_, lifetime_}, std::move(name));
}

QCoro::Task<> PlaylistsActions::rename(QString id, QString name) {
    return renameThenRefresh({container_, lifetime_}, std::move(id), std::move(name));
}

QCoro::Task<> PlaylistsActions::deletePlaylist(QString id) {
    return deleteThenRefresh({container_, lifetime_}, std::move(id));
}

QCoro::Task<> PlaylistsActions::addTracks(QString id, QStringList trackIds) {
    return addTracksThenRefresh({container_, lifetime_}, std::move(id), std::move(trackIds));
}

QCoro::Task<> PlaylistsActions::removeTrack(QString id, QString trackId) {
    return removeTrackThenRefresh({container_, lifetime_}, std::move(id), std::move(trackId));
}

const di::Provider<std::shared_ptr<PlaylistsActions>> playlistsActionsProvider{
    [](di::Ref& ref) { return std::make_shared<PlaylistsActions>(ref.container()); },
    {.name = "playlistsActionsProvider", .autoDispose = true}};

}  // namespace vorelune
