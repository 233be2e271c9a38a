/*
 * Drives the catalogue page: two provider watchers copy the track and album lists into their
 * models and their load states into AsyncState objects. Reloads and pulls only invalidate a
 * provider, and the new list then comes in through the same watchers. Playing, opening an album
 * and the track menu take a row number and look it up in the list held at that moment.
 */
#include "features/catalog/presentation/catalog_screen_model.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QVariantMap>

#include "core/navigation/app_router.h"
#include "features/catalog/providers/catalog_providers.h"
#include "features/library/providers/track_menu_launch.h"
#include "features/player/providers/play_tracks.h"

namespace vorelune {

CatalogScreenModel::CatalogScreenModel(const PageContext& context, QObject* parent)
    : QObject(parent),
      container_(context.container),
      router_(context.router),
      watcher_(context.container) {
    watcher_.watch(tracksProvider, [this](const di::AsyncValue<QList<Track>>& value) {
        if (value.isData()) {
            // Rows are filled before the state is set, so a view reacting to the state finds the
            // matching list. Without data the rows are left as they were.
            tracks_.setTracks(*value.valueOrNull());
        }
        tracksState_.set(value, [](const QList<Track>& list) { return list.size(); });
    });
    watcher_.watch(albumsProvider, [this](const di::AsyncValue<QList<Album>>& value) {
        if (value.isData()) {
            albums_.setAlbums(*value.valueOrNull());
        }
        albumsState_.set(value, [](const QList<Album>& list) { return list.size(); });
    });
}

// Members are destroyed in reverse order of declaration: watcher_ is declared last and so goes
// before the lists and states its callbacks write to.
CatalogScreenModel::~CatalogScreenModel() = default;

void CatalogScreenModel::setCurrentTab(int tab) {
    // An unknown tab number leaves the current tab as it is and emits nothing.
    if (tab != TracksTab && tab != AlbumsTab) {
        return;
    }
    if (tab != currentTab_) {
        currentTab_ = tab;
        Q_EMIT currentTabChanged();
    }
}

int CatalogScreenModel::albumColumns(double width) {
    // Tested from the widest down, so the first match wins: 800 fails 1400 and 1080, passes 760
    // and gives 4.
    if (width >= 1400) {
        return 6;
    }
    if (width >= 1080) {
        return 5;
    }
    if (width >= 760) {
        return 4;
    }
    if (width >= 520) {
        return 3;
    }
    return 2;
}

void CatalogScreenModel::openSearch() {
    router_->go(QStringLiteral("/search"));
}

void CatalogScreenModel::reloadTracks() {
    container_.invalidate(tracksProvider);
}

void CatalogScreenModel::reloadAlbums() {
    container_.invalidate(albumsProvider);
}

void CatalogScreenModel::pullTracks() {
    if (!tracksPulling_) {
        // The task runs at once up to its first wait, so tracksPulling_ is already set when this
        // returns and a second pull meanwhile does nothing.
        pullTracksAndWait();
    }
}

void CatalogScreenModel::pullAlbums() {
    if (!albumsPulling_) {
        pullAlbumsAndWait();
    }
}

QCoro::Task<> CatalogScreenModel::pullTracksAndWait() {
    // The page may be closed during the wait. The guarded pointer tells so afterwards, and the
    // local reference to the container avoids reaching it through `this`.
    QPointer<CatalogScreenModel> self(this);
    auto& container = container_;
    tracksPulling_ = true;
    Q_EMIT pullingChanged();
    // Invalidated before the read, so that the wait is for the new fetch and not for the list
    // already there.
    container.invalidate(tracksProvider);
    try {
        co_await container.read(tracksProvider.future());
    } catch (...) {
        // The list shows the failure itself.
    }
    // Reached after success and failure alike, so a failed fetch also ends the pull. Members are
    // touched only if the page still exists.
    if (self) {
        tracksPulling_ = false;
        Q_EMIT pullingChanged();
    }
}

QCoro::Task<> CatalogScreenModel::pullAlbumsAndWait() {
    QPointer<CatalogScreenModel> self(this);
    auto& container = container_;
    albumsPulling_ = true;
    Q_EMIT pullingChanged();
    // Same order as for the tracks; pullingChanged serves both flags, so it also fires for the tab
    // that is not being pulled.
    container.invalidate(albumsProvider);
    try {
        co_await container.read(albumsProvider.future());
    } catch (...) {
        // The grid shows the failure itself.
    }
    if (self) {
        albumsPulling_ = false;
        Q_EMIT pullingChanged();
    }
}

void CatalogScreenModel::playTrackAt(int index) {
    const QList<Track>& list = tracks_.tracks();
    if (index < 0 || index >= list.size()) {
        return;
    }
    playTracks(container_, list, index);
}

void CatalogScreenModel::openAlbumAt(int index) {
    const QList<Album>& list = albums_.albums();
    if (index < 0 || index >= list.size()) {
        return;
    }
    router_->pushNamed(QStringLiteral("album-detail"),
                       {{QStringLiteral("id"), list.at(index).id()}});
}

void CatalogScreenModel::openTrackMenu(int index, QPointF position) {
    const QList<Track>& list = tracks_.tracks();
    if (index < 0 || index >= list.size()) {
        return;
    }
    QPointer<CatalogScreenModel> self(this);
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
