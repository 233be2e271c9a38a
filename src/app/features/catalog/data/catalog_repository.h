#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "core/api/clients/catalog_client.h"
#include "core/api/gateway_retry.h"
#include "core/di/provider.h"
#include "core/models/album.h"
#include "core/models/lyrics.h"
#include "core/models/track.h"
#include "core/utils/clock.h"

namespace vorelune {

// The screens' one way to the server's catalogue. It rides out a short
// gateway outage (502, 503, 504) with a retry of its own, on top of the shared
// client's retry, and keeps the last track list it received so that the track
// list and track details stay usable while the server is briefly away.
//
// Each operation asks for the current catalogue client once, when it is
// called, so a server changed in the meantime is used at once; the call then
// holds what it needs, and ends well even if the repository goes away.
class CatalogRepository {
public:
    using ClientLookup = std::function<std::shared_ptr<CatalogClient>()>;

    CatalogRepository(ClientLookup client, std::shared_ptr<Clock> clock);

    // Every album, in the server's order. No fallback.
    QCoro::Task<QList<Album>> getAlbums() const;
    // Every public track. A success replaces `cachedTracks` (an empty list
    // too); a failure is answered with `cachedTracks` when it holds any track,
    // as if the call had succeeded.
    QCoro::Task<QList<Track>> getTracks();
    // One album with its tracks. No fallback.
    QCoro::Task<Album> getAlbum(QString albumId) const;
    // One track. A failure is answered with the first track of `cachedTracks`
    // with that id, when there is one; a success leaves the cache alone.
    QCoro::Task<Track> getTrack(QString trackId) const;
    // The lyrics of one track. No fallback: the failure left after the retry
    // reaches the caller unchanged.
    QCoro::Task<TrackLyrics> getLyrics(QString trackId) const;

    // The list of the last successful getTracks, absent before the first.
    const std::optional<QList<Track>>& cachedTracks() const { return *cachedTracks_; }

    // The gateway retry every operation above goes through.
    template <typename T>
    static QCoro::Task<T> _withTransientRetry(std::shared_ptr<Clock> clock,
                                              std::function<QCoro::Task<T>()> action) {
        return withTransientRetry<T>(std::move(clock), std::move(action));
    }

private:
    ClientLookup client_;
    std::shared_ptr<Clock> clock_;
    // Shared with the calls in flight, which may finish after the repository
    // is gone.
    std::shared_ptr<std::optional<QList<Track>>> cachedTracks_;
};

// Lives while something watches it; a new one, with an empty cache, comes
// with the next watch.
extern const di::Provider<std::shared_ptr<CatalogRepository>> catalogRepositoryProvider;

}  // namespace vorelune
