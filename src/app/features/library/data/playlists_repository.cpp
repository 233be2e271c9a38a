#include "features/library/data/playlists_repository.h"

#include "core/api/providers/playlist_client_provider.h"
#include "core/di/errors.h"
#include "core/di/ref.h"
#include "core/utils/clock_provider.h"

namespace vorelune {

namespace {

Json nameBody(const QString& name) {
    return Json{{"name", name.toStdString()}};
}

}  // namespace

// Each operation builds its call as a named std::function holding the client
// and the arguments by value: GCC 12 mishandles a lambda temporary that owns
// something inside a co_await expression, and the call may outlive the
// repository.

PlaylistsRepository::PlaylistsRepository(ClientLookup client, std::shared_ptr<Clock> clock)
    : client_(std::move(client)), clock_(std::move(clock)) {}

QCoro::Task<QList<Playlist>> PlaylistsRepository::getPlaylists() const {
    std::function<QCoro::Task<QList<Playlist>>()> call = [client = client_()] {
        return client->getPlaylists();
    };
    return _withTransientRetry(clock_, std::move(call));
}

QCoro::Task<Playlist> PlaylistsRepository::getPlaylist(QString id) const {
    std::function<QCoro::Task<Playlist>()> call = [client = client_(), id] {
        return client->getPlaylist(id);
    };
    return _withTransientRetry(clock_, std::move(call));
}

QCoro::Task<Playlist> PlaylistsRepository::createPlaylist(QString name) const {
    std::function<QCoro::Task<Playlist>()> call = [client = client_(), body = nameBody(name)] {
        return client->createPlaylist(body);
    };
    return _withTransientRetry(clock_, std::move(call));
}

QCoro::Task<Playlist> PlaylistsRepository::renamePlaylist(QString id, QString name) const {
    std::function<QCoro::Task<Playlist>()> call = [client = client_(), id, body = nameBody(name)] {
        return client->renamePlaylist(id, body);
    };
    return _withTransientRetry(clock_, std::move(call));
}

QCoro::Task<> PlaylistsRepository::deletePlaylist(QString id) const {
    std::function<QCoro::Task<>()> call = [client = client_(), id] {
        return client->deletePlaylist(id);
    };
    return _withTransientRetry(clock_, std::move(call));
}

QCoro::Task<> PlaylistsRepository::addTracks(QString id, QStringList trackIds) const {
    Json ids = Json::array();
    for (const QString& trackId : trackIds) {
        ids.push_back(trackId.toStdString());
    }
    // The server spells this key in snake case.
    std::function<QCoro::Task<>()> call = [client = client_(), id,
                                           body = Json{{"track_ids", std::move(ids)}}] {
        return client->addTracks(id, body);
    };
    return _withTransientRetry(clock_, std::move(call));
}

QCoro::Task<> PlaylistsRepository::removeTrack(QString id, QString trackId) const {
    std::function<QCoro::Task<>()> call = [client = client_(), id, trackId] {
        return client->removeTrack(id, trackId);
    };
    return _withTransientRetry(clock_, std::move(call));
}

const di::Provider<std::shared_ptr<PlaylistsRepository>> playlistsRepositoryProvider{
    [](di::Ref& ref) {
        // The Ref of this build may be freed once the repository is replaced,
        // while a caller still holds the old one: check before touching it.
        PlaylistsRepository::ClientLookup client = [&ref, alive = ref.alive()] {
            if (!alive) {
                throw di::ProviderDisposedError("playlistsRepositoryProvider");
            }
            return ref.read(playlistClientProvider);
        };
        return std::make_shared<PlaylistsRepository>(std::move(client), ref.watch(clockProvider));
    },
    {.name = "playlistsRepositoryProvider", .autoDispose = true}};

}  // namespace vorelune
