/*
 * Drives the home page from the same track and album providers as the catalogue page. The track
 * list alone decides the body: its watcher hands state and tracks together to setBody(), which
 * refreshes the recent rows and tells the view. Albums come in separately through setAlbums(), cut
 * to a short strip. Retry and pull invalidate providers, and the results return through those
 * watchers.
 */
#include "features/home/presentation/home_screen_model.h"

#include <QColor>
#include <QPointer>
#include <QVariantMap>
#include <algorithm>
#include <exception>
#include <iterator>

#include "core/navigation/app_router.h"
#include "features/catalog/providers/catalog_providers.h"
#include "features/player/providers/play_tracks.h"

namespace vorelune {

namespace {

// Labels are UTF-16 literals and the other texts Latin-1, matching the conversions in
// quickActions() and openQuickAction().
struct QuickAction {
    const char16_t* label;
    const char* icon;
    const char* route;
    QRgb accent;
};

// The order matters: quickActions() lists the entries in it, and openQuickAction() takes a
// position in this array.
constexpr QuickAction kQuickActions[] = {
    {u"Favoris", "heart", "/library", 0xFFA78BFA},
    {u"Albums", "album", "/catalog", 0xFF67D7F0},
    {u"Recherche", "travel_explore", "/search", 0xFF66D6A8},
    {u"Rift", "group", "/rift", 0xFFFFB85C},
};

// Waits for a list without caring how it ended.
template <class P>
QCoro::Task<> settle(di::Container& container, const P& provider) {
    // Both references are used across the suspension, so container and provider must outlive the
    // task. The catalogue providers do, being namespace-scope objects.
    try {
        co_await container.read(provider.future());
    } catch (...) {
        // The page shows the outcome itself.
    }
}

}  // namespace

HomeScreenModel::HomeScreenModel(const PageContext& context, QObject* parent)
    : QObject(parent),
      container_(context.container),
      router_(context.router),
      watcher_(context.container) {
    watcher_.watch(tracksProvider, [this](const di::AsyncValue<QList<Track>>& value) {
        // Loading and failure pass an empty list, so the featured track and the recent rows are
        // cleared along with the change of body.
        value.when([this] { setBody(Loading, {}); },
                   [this](std::exception_ptr) { setBody(Failed, {}); },
                   [this](const QList<Track>& tracks) {
                       setBody(tracks.isEmpty() ? Empty : Content, tracks);
                   });
    });
    // Loading or failed albums count as none.
    watcher_.watch(albumsProvider, [this](const di::AsyncValue<QList<Album>>& value) {
        value.when([this] { setAlbums({}); }, [this](std::exception_ptr) { setAlbums({}); },
                   [this](const QList<Album>& albums) { setAlbums(albums); });
    });
}

// watcher_, declared last, is destroyed first, before the lists its callbacks fill.
HomeScreenModel::~HomeScreenModel() = default;

void HomeScreenModel::setBody(Body body, QList<Track> tracks) {
    body_ = body;
    tracks_ = std::move(tracks);
    // At most the first five tracks, fewer if the list is shorter. As they start at 0, a recent
    // row has the same number in the full list that playAt() uses. This comes before the signal,
    // so listeners see body, tracks and rows in step.
    recent_.setTracks(tracks_.mid(0, kRecentCount));
    Q_EMIT tracksChanged();
}

void HomeScreenModel::setAlbums(QList<Album> albums) {
    // The minimum lets resize() only shrink: 12 albums become 8, while 3 stay 3 instead of being
    // padded with blank ones.
    albums.resize(std::min<qsizetype>(albums.size(), kAlbumCount));
    albums_ = std::move(albums);
    Q_EMIT albumsChanged();
}

QVariantList HomeScreenModel::quickActions() {
    QVariantList out;
    for (const QuickAction& action : kQuickActions) {
        out.append(QVariantMap{{QStringLiteral("label"), QString::fromUtf16(action.label)},
                               {QStringLiteral("icon"), QString::fromLatin1(action.icon)},
                               {QStringLiteral("route"), QString::fromLatin1(action.route)},
                               {QStringLiteral("accent"), QColor::fromRgba(action.accent)}});
    }
    return out;
}

QString HomeScreenModel::featuredTitle() const {
    // The featured track is the first of the list; first() needs a list that isn't empty, hence
    // the test here and in the getters below.
    return tracks_.isEmpty() ? QString() : TrackListModel::titleText(tracks_.first());
}

QString HomeScreenModel::featuredArtist() const {
    return tracks_.isEmpty() ? QString() : TrackListModel::artistText(tracks_.first());
}

QString HomeScreenModel::featuredCoverFile() const {
    return tracks_.isEmpty() ? QString() : tracks_.first().coverFile().value_or(QString());
}

QString HomeScreenModel::featuredCoverUrl() const {
    return tracks_.isEmpty() ? QString() : tracks_.first().coverUrl().value_or(QString());
}

QVariantList HomeScreenModel::albums() const {
    QVariantList out;
    for (const Album& album : albums_) {
        out.append(QVariantMap{{QStringLiteral("albumId"), album.id()},
                               {QStringLiteral("title"), album.title()},
                               {QStringLiteral("artist"), album.artist()},
                               {QStringLiteral("coverFile"), album.coverFile().value_or(QString())},
                               {QStringLiteral("coverUrl"), album.coverUrl().value_or(QString())}});
    }
    return out;
}

bool HomeScreenModel::sideBySide(double windowWidth) {
    return windowWidth >= kSideBySideWidth;
}

int HomeScreenModel::quickActionsPerRow(double availableWidth) {
    return availableWidth >= kFourActionsWidth ? 4 : 2;
}

double HomeScreenModel::quickActionWidth(double availableWidth) {
    const int perRow = quickActionsPerRow(availableWidth);
    // The gaps between the cards come off before dividing: a width of 720 holds 4 cards and 3
    // gaps, (720 - 30) / 4 = 172.5, and 400 gives (400 - 10) / 2 = 195. Widths under one gap would
    // turn negative and give 0.
    return std::max(0.0, (availableWidth - (perRow - 1) * kActionGap) / perRow);
}

double HomeScreenModel::featuredCardHeight(double textScale) {
    // A scale of 1.5 gives 280 + 80 = 360, and from 2.0 on it stays at 440. The lower bound keeps
    // scales under 1 from shrinking the card below 280.
    return 280.0 + std::clamp(160.0 * (textScale - 1.0), 0.0, 160.0);
}

QString HomeScreenModel::playRowLabel(const QString& title) {
    return QStringLiteral("Lire ") + title;
}

void HomeScreenModel::playAt(int index) {
    playTracks(container_, tracks_, index);
}

void HomeScreenModel::openSearch() {
    router_->go(QStringLiteral("/search"));
}

void HomeScreenModel::openProfile() {
    router_->go(QStringLiteral("/settings"));
}

void HomeScreenModel::openQuickAction(int index) {
    // The bound comes from the array itself, so it follows when actions are added or removed.
    if (index < 0 || index >= static_cast<int>(std::size(kQuickActions))) {
        return;
    }
    router_->go(QString::fromLatin1(kQuickActions[index].route));
}

void HomeScreenModel::openCatalog() {
    router_->go(QStringLiteral("/catalog"));
}

void HomeScreenModel::openAlbumAt(int index) {
    if (index < 0 || index >= albums_.size()) {
        return;
    }
    // The path is put together by hand and must keep matching the one registered for the album
    // page.
    router_->push(QStringLiteral("/catalog/album/") + albums_.at(index).id());
}

void HomeScreenModel::retry() {
    container_.invalidate(tracksProvider);
}

void HomeScreenModel::pull() {
    // The check sits here and not in pullAndWait(), so a direct caller of the latter has to make
    // sure no pull is running.
    if (!pulling_) {
        pullAndWait();
    }
}

QCoro::Task<> HomeScreenModel::pullAndWait() {
    // The page may close during the waits: `self` shows whether it did, and the container is
    // reached through a local reference instead of `this`.
    QPointer<HomeScreenModel> self(this);
    auto& container = container_;
    pulling_ = true;
    Q_EMIT pullingChanged();
    // Both lists are invalidated before either is read, so the waits below are for the new
    // fetches.
    container.invalidate(tracksProvider);
    container.invalidate(albumsProvider);
    // Both waits start now, so neither list is dropped while the other one
    // is awaited.
    QCoro::Task<> tracks = settle(container, tracksProvider);
    QCoro::Task<> albums = settle(container, albumsProvider);
    // The order of the waits doesn't matter, since both are already running and the total is that
    // of the slower one. settle() swallows failures, so a failed track list doesn't cut the wait
    // for the albums short or leave pulling_ set.
    co_await std::move(tracks);
    co_await std::move(albums);
    if (self) {
        self->pulling_ = false;
        Q_EMIT self->pullingChanged();
    }
}

}  // namespace vorelune
