/*
 * Runs catalogue requests through the gateway retry and falls back on the last track list when
 * tracks cannot be fetched. Each public method looks up the client, then hands it by value to a
 * task with the clock and, for tracks, the shared cache. The cache is written by fetchTracks alone
 * and read by fetchTrack too, so a single track can be answered from the list only after a
 * successful getTracks.
 */
#include "features/catalog/data/catalog_repository.h"

#include <exception>
#include <utility>

#include "core/api/providers/catalog_client_provider.h"
#include "core/di/errors.h"
#include "core/di/ref.h"
#include "core/utils/clock_provider.h"

namespace vorelune {

namespace {

using TrackCache = std::shared_ptr<std::optional<QList<Track>>>;

// The calls below take what they need by value: they may outlive the
// repository. Their std::function is a named local because GCC 12 mishandles
// a lambda temporary that owns something inside a co_await expression.

template <typename T>
QCoro::Task<T> retried(std::shared_ptr<Clock> clock, std::function<QCoro::Task<T>()> call) {
    return CatalogRepository::_withTransientRetry<T>(std::move(clock), std::move(call));
}

// The cache is consulted only after the retry has given up, so a cached list never hides a fresh
// one.
QCoro::Task<QList<Track>> fetchTracks(std::shared_ptr<CatalogClient> client,
                                      std::shared_ptr<Clock> clock, TrackCache cache) {
    std::function<QCoro::Task<QList<Track>>()> call = [client] { return client->getTracks(); };
    // Carries the failure out of the handler, so the cache can be tried first and the caller still
    // gets the original exception when there is no fallback.
    std::exception_ptr failure;
    try {
        QList<Track> tracks = co_await retried(std::move(clock), std::move(call));
        *cache = tracks;
        co_return tracks;
    } catch (...) {
        failure = std::current_exception();
    }
    // Two cases count as no fallback: no list received yet, and a last list that was empty. In
    // both the failure is rethrown.
    if (*cache && !(*cache)->isEmpty()) {
        // A copy: QCoro moves from a non-const lvalue given to co_return.
        const QList<Track> cached = **cache;
        co_return cached;
    }
    std::rethrow_exception(failure);
}

QCoro::Task<Track> fetchTrack(std::shared_ptr<CatalogClient> client, std::shared_ptr<Clock> clock,
                              TrackCache cache, QString trackId) {
    std::function<QCoro::Task<Track>()> call = [client, trackId] {
        return client->getTrack(trackId);
    };
    std::exception_ptr failure;
    try {
        co_return co_await retried(std::move(clock), std::move(call));
    } catch (...) {
        failure = std::current_exception();
    }
    // An empty cached list needs no check of its own here: the loop finds nothing and the failure
    // is rethrown, as for an id that is not in the list.
    if (*cache) {
        for (const Track& track : std::as_const(**cache)) {
            if (track.id() == trackId) {
                const Track found = track;
                co_return found;
            }
        }
    }
    std::rethrow_exception(failure);
}

}  // namespace

CatalogRepository::CatalogRepository(ClientLookup client, std::shared_ptr<Clock> clock)
    : client_(std::move(client)),
      clock_(std::move(clock)),
      cachedTracks_(std::make_shared<std::optional<QList<Track>>>()) {}

QCoro::Task<QList<Album>> CatalogRepository::getAlbums() const {
    // The client is looked up once, while the lambda is built, so every attempt of the retry uses
    // the same one.
    std::function<QCoro::Task<QList<Album>>()> call = [client = client_()] {
        return client->getAlbums();
    };
    return retried(clock_, std::move(call));
}

QCoro::Task<QList<Track>> CatalogRepository::getTracks() {
    // This method is not a coroutine, so client_() runs during the call itself. If the lookup
    // throws, the exception leaves getTracks directly instead of through the task, and the cache
    // fallback is not tried.
    return fetchTracks(client_(), clock_, cachedTracks_);
}

QCoro::Task<Album> CatalogRepository::getAlbum(QString albumId) const {
    std::function<QCoro::Task<Album>()> call = [client = client_(), albumId] {
        return client->getAlbum(albumId);
    };
    return retried(clock_, std::move(call));
}

QCoro::Task<Track> CatalogRepository::getTrack(QString trackId) const {
    return fetchTrack(client_(), clock_, cachedTracks_, std::move(trackId));
}

QCoro::Task<TrackLyrics> CatalogRepository::getLyrics(QString trackId) const {
    std::function<QCoro::Task<TrackLyrics>()> call = [client = client_(), trackId] {
        return client->getLyrics(trackId);
    };
    return retried(clock_, std::move(call));
}

const di::Provider<std::shared_ptr<CatalogRepository>> catalogRepositoryProvider{
    [](di::Ref& ref) {
        // The Ref of this build may be freed once the repository is replaced,
        // while a screen still holds the old one: check before touching it.
        CatalogRepository::ClientLookup client = [&ref, alive = ref.alive()] {
            // Checked on each lookup, before ref is used: ref is captured by reference, and alive
            // is what tells whether it may still be touched.
            if (!alive) {
                throw di::ProviderDisposedError("catalogRepositoryProvider");
            }
            return ref.read(catalogClientProvider);
        };
        return std::make_shared<CatalogRepository>(std::move(client), ref.watch(clockProvider));
    },
    {.name = "catalogRepositoryProvider", .autoDispose = true}};

}  // namespace vorelune
