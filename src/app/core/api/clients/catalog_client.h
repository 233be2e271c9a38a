#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include "core/models/album.h"
#include "core/models/lyrics.h"
#include "core/models/track.h"

namespace vorelune {

// The catalogue endpoints: albums, tracks, lyrics and track search.
// Failures of the exchange arrive as HttpFailure carrying an ApiException; an
// answer of the wrong shape as ResponseTypeError; an unreadable record as
// RecordFormatError. None is retried here.
class CatalogClient {
public:
    virtual ~CatalogClient() = default;

    virtual QCoro::Task<QList<Album>> getAlbums() = 0;
    virtual QCoro::Task<Album> getAlbum(QString id) = 0;
    virtual QCoro::Task<QList<Track>> getTracks() = 0;
    virtual QCoro::Task<Track> getTrack(QString id) = 0;
    virtual QCoro::Task<TrackLyrics> getLyrics(QString id) = 0;
    // `q` is sent exactly as given (not trimmed) as the "q" query parameter.
    virtual QCoro::Task<QList<Track>> search(QString q) = 0;
};

}  // namespace vorelune
