/*
 * Feeds the album page from the album provider and turns its buttons into playback. The
 * constructor watches the provider for the id in the route parameters; each value goes through
 * show(), which updates the album, the track list and the view state. Playback and the track menu
 * work on the album last received and do nothing while there is none.
 */
#include "features/catalog/presentation/album_detail_model.h"

#include <QPointer>

#include "core/navigation/app_router.h"
#include "core/utils/clock_provider.h"
#include "core/utils/duration_formatter.h"
#include "features/catalog/presentation/catalog_playback.h"
#include "features/catalog/providers/catalog_providers.h"
#include "features/library/providers/track_menu_launch.h"
#include "features/player/providers/play_tracks.h"

namespace vorelune {

AlbumDetailModel::AlbumDetailModel(const PageContext& context, QObject* parent)
    : QObject(parent),
      container_(context.container),
      router_(context.router),
      albumId_(context.params.value(QStringLiteral("id")).toString()),
      watcher_(context.container) {
    // watcher_ is the last member declared, so the fields show() writes to are built before it and
    // destroyed after it.
    watcher_.watch(albumDetailProvider(albumId_),
                   [this](const di::AsyncValue<Album>& value) { show(value); });
}

AlbumDetailModel::~AlbumDetailModel() = default;

void AlbumDetailModel::show(const di::AsyncValue<Album>& value) {
    // Only data replaces the album; during a later loading or error value the previous one stays
    // in album_. The track list is filled before albumChanged, so a slot sees both in step.
    if (value.isData()) {
        album_ = *value.valueOrNull();
        tracks_.setTracks(album_->tracks());
        Q_EMIT albumChanged();
    }
    state_.set(value, [](const Album& album) { return album.id(); });
}

QString AlbumDetailModel::countTextOf(const Album& album) {
    // With 10 tracks listed and 12 announced the text says 10; with none listed it says 12.
    const qint64 count = album.tracks().isEmpty() ? album.trackCount() : album.tracks().size();
    return QString::number(count) + QStringLiteral(" pistes • ") +
           formatMs(album.totalDurationMs());
}

QString AlbumDetailModel::albumTitle() const {
    return album_ ? album_->title() : QString();
}

QString AlbumDetailModel::albumArtist() const {
    return album_ ? album_->artist() : QString();
}

QString AlbumDetailModel::coverFile() const {
    return album_ ? album_->coverFile().value_or(QString()) : QString();
}

QString AlbumDetailModel::coverUrl() const {
    return album_ ? album_->coverUrl().value_or(QString()) : QString();
}

QString AlbumDetailModel::countText() const {
    return album_ ? countTextOf(*album_) : QString();
}

void AlbumDetailModel::play() {
    // Needs no check of its own: playTrackAt refuses index 0 when there is no album or its list is
    // empty.
    playTrackAt(0);
}

void AlbumDetailModel::shuffle() {
    // hasTracks() also guarantees that album_ is set, which the dereference below relies on.
    if (!hasTracks()) {
        return;
    }
    auto random = container_.read(uniformRandomProvider);
    playTracks(container_, catalog::shuffledCopy(album_->tracks(), *random), 0);
}

void AlbumDetailModel::playTrackAt(int index) {
    if (!album_ || index < 0 || index >= album_->tracks().size()) {
        return;
    }
    playTracks(container_, album_->tracks(), index);
}

void AlbumDetailModel::openTrackMenu(int index, QPointF position) {
    if (!album_ || index < 0 || index >= album_->tracks().size()) {
        return;
    }
    // The menu action may run after show() has replaced album_, so it keeps the list that index
    // was checked against.
    const QList<Track> list = album_->tracks();
    // Becomes null when the page is destroyed, which turns a late menu action into a no-op.
    QPointer<AlbumDetailModel> self(this);
    // The namespace is needed: inside the class, the plain name finds this method and not the free
    // function.
    vorelune::openTrackMenu(
        container_, this, router_, list.at(index),
        [self, list, index] {
            if (self) {
                playTracks(self->container_, list, index);
            }
        },
        position);
}

}  // namespace vorelune
