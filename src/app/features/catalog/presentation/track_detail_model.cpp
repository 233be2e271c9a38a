/*
 * Shows one track, chosen by the `id` route parameter, and keeps the last one received so the text
 * getters can answer from it. The watcher updates the track first and the load state after it. The
 * album link has only a title to go by, so it waits for the catalogue's album list and looks for
 * that title there.
 */
#include "features/catalog/presentation/track_detail_model.h"

#include <qcoro/qcorotask.h>

#include <QPointer>

#include "core/navigation/app_router.h"
#include "core/utils/duration_formatter.h"
#include "features/catalog/providers/catalog_providers.h"
#include "features/player/providers/play_tracks.h"

namespace vorelune {

TrackDetailModel::TrackDetailModel(const PageContext& context, QObject* parent)
    : QObject(parent),
      container_(context.container),
      router_(context.router),
      trackId_(context.params.value(QStringLiteral("id")).toString()),
      watcher_(context.container) {
    watcher_.watch(trackDetailProvider(trackId_), [this](const di::AsyncValue<Track>& value) {
        if (value.isData()) {
            // Replaced only by new data: while loading or after a failure an earlier track stays,
            // and before the first one the getters return empty strings.
            track_ = *value.valueOrNull();
            Q_EMIT trackChanged();
        }
        state_.set(value, [](const Track& track) { return track.id(); });
    });
}

// watcher_ is declared last and therefore destroyed first, before the track and state its callback
// writes to.
TrackDetailModel::~TrackDetailModel() = default;

QString TrackDetailModel::trackTitle() const {
    return track_ ? track_->title() : QString();
}

QString TrackDetailModel::trackArtist() const {
    return track_ ? track_->artist() : QString();
}

QString TrackDetailModel::coverFile() const {
    return track_ ? track_->coverFile().value_or(QString()) : QString();
}

QString TrackDetailModel::coverUrl() const {
    return track_ ? track_->coverUrl().value_or(QString()) : QString();
}

QString TrackDetailModel::albumTitle() const {
    // Trimming serves only the blank test. The title is returned as stored, and openAlbum()
    // compares it in that form.
    if (!track_ || !track_->album() || track_->album()->trimmed().isEmpty()) {
        return {};
    }
    return *track_->album();
}

QString TrackDetailModel::durationText() const {
    return track_ ? formatMs(track_->durationMs()) : QString();
}

void TrackDetailModel::play() {
    if (track_) {
        playTrack(container_, *track_);
    }
}

QCoro::Task<> TrackDetailModel::openAlbum() {
    // Copied before the wait, so the search is for the title that was pressed even if the track
    // changes meanwhile.
    const QString wanted = albumTitle();
    if (wanted.isEmpty() || openingAlbum_) {
        co_return;
    }
    openingAlbum_ = true;
    QPointer<TrackDetailModel> self(this);
    auto& container = container_;
    // Stays empty if the fetch throws, which sets a failure apart from a list with no albums.
    std::optional<QList<Album>> albums;
    try {
        albums = co_await container.read(albumsProvider.future());
    } catch (...) {
        // A failed list opens nothing.
    }
    // Checked before any member is used, because the page may have been closed during the wait.
    if (!self) {
        co_return;
    }
    // Cleared ahead of the remaining exits, so the link works again after a failure or when no
    // title matches.
    openingAlbum_ = false;
    if (!albums) {
        co_return;
    }
    for (const Album& album : *albums) {
        if (album.title() == wanted) {
            router_->pushNamed(QStringLiteral("album-detail"),
                               {{QStringLiteral("id"), album.id()}});
            co_return;
        }
    }
}

}  // namespace vorelune
