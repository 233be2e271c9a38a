/*
 * Feeds a page of two tabs from two providers. followTab() leaves one watcher running, whose
 * callback copies each good value into the rows and then hands it to an AsyncState, and that
 * state's signal is passed on to QML. The reload methods invalidate a provider and keep a flag up
 * until its next value settles. createPlaylist() waits for a name and then for the server, and the
 * page may be gone after either wait.
 */
#include "features/library/presentation/library_screen_model.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QVariantMap>
#include <exception>
#include <utility>

#include "core/navigation/app_router.h"
#include "features/library/providers/favorites_provider.h"
#include "features/library/providers/library_dialogs.h"
#include "features/library/providers/library_edits.h"
#include "features/library/providers/playlists_providers.h"
#include "features/library/providers/track_menu_launch.h"
#include "features/player/providers/play_tracks.h"
#include "shared/views/snack_host.h"

namespace vorelune {

namespace {

// With the threshold at warnings, the qCInfo lines below stay silent unless a logging rule enables
// this category.
Q_LOGGING_CATEGORY(libraryScreenLog, "vorelune.library", QtWarningMsg)

// Waits for the next value of a provider that was just invalidated; a
// failure is shown by the tab itself.
template <class T>
QCoro::Task<> settle(QCoro::Task<T> next) {
    // An exception let through here would end the reload coroutine before it lowers its flag, and
    // every later reload would be refused.
    try {
        co_await std::move(next);
    } catch (const std::exception&) {
    }
}

}  // namespace

QString trackCountText(qint64 count) {
    return QString::number(count) +
           (count >= 2 ? QStringLiteral(" pistes") : QStringLiteral(" piste"));
}

LibraryScreenModel::LibraryScreenModel(const PageContext& context, QObject* parent)
    : QObject(parent),
      container_(context.container),
      router_(context.router),
      favoritesWatcher_(context.container),
      playlistsWatcher_(context.container) {
    connect(&favorites_, &AsyncState::changed, this, &LibraryScreenModel::favoritesChanged);
    connect(&playlists_, &AsyncState::changed, this, &LibraryScreenModel::playlistsChanged);
    followTab();
}

LibraryScreenModel::~LibraryScreenModel() = default;

void LibraryScreenModel::setCurrentTab(int tab) {
    // Choosing the current tab again must not drop its watch and start a new one.
    if (tab == currentTab_ || tab < 0 || tab > 1) {
        return;
    }
    currentTab_ = tab;
    followTab();
    Q_EMIT currentTabChanged();
}

void LibraryScreenModel::followTab() {
    // Both watches end before one starts. The rows already copied stay in the model, so a tab
    // shown again still has its last ones.
    favoritesWatcher_.clear();
    playlistsWatcher_.clear();
    if (currentTab_ == 0) {
        favoritesWatcher_.watch(
            favoritesProvider, [this](const di::AsyncValue<QList<Track>>& value) {
                // A value may carry an error beside older data. The rows are then left as they
                // are, while the state below still receives the error.
                if (const QList<Track>* list = value.valueOrNull(); list && !value.hasError()) {
                    favoriteTracks_.setTracks(*list);
                }
                // Set after the rows, because favoritesEmpty() reads both: in the other order a
                // listener could see data with the old row count.
                favorites_.set(
                    value, [](const QList<Track>& list) { return static_cast<int>(list.size()); });
            });
    } else {
        playlistsWatcher_.watch(
            playlistsProvider, [this](const di::AsyncValue<QList<Playlist>>& value) {
                if (const QList<Playlist>* list = value.valueOrNull(); list && !value.hasError()) {
                    QVariantList rows;
                    for (const Playlist& playlist : *list) {
                        rows.append(QVariantMap{
                            {QStringLiteral("id"), playlist.id()},
                            {QStringLiteral("name"), playlist.name()},
                            {QStringLiteral("subtitle"), trackCountText(playlist.trackCount())},
                            {QStringLiteral("coverFile"),
                             playlist.coverFile().value_or(QString())}});
                    }
                    playlistRows_ = rows;
                }
                playlists_.set(value, [](const QList<Playlist>& list) {
                    return static_cast<int>(list.size());
                });
            });
    }
}

void LibraryScreenModel::retryFavorites() {
    container_.invalidate(favoritesProvider);
}

void LibraryScreenModel::retryPlaylists() {
    container_.invalidate(playlistsProvider);
}

void LibraryScreenModel::reloadFavorites() {
    if (favoritesReloading_) {
        return;
    }
    favoritesReloading_ = true;
    Q_EMIT favoritesChanged();
    // Invalidated before the future is read below, so that the wait is for the new fetch and not
    // for the value already held.
    container_.invalidate(favoritesProvider);
    // The lambda captures nothing: its parameters are kept in the coroutine's frame, whereas
    // captures would die with the temporary lambda at the first suspension. The QPointer turns
    // null if the page is destroyed during the wait.
    [](QPointer<LibraryScreenModel> self, QCoro::Task<> next) -> QCoro::Task<> {
        co_await std::move(next);
        if (self) {
            self->favoritesReloading_ = false;
            Q_EMIT self->favoritesChanged();
        }
    }(QPointer<LibraryScreenModel>(this), settle(container_.read(favoritesProvider.future())));
}

void LibraryScreenModel::reloadPlaylists() {
    if (playlistsReloading_) {
        return;
    }
    playlistsReloading_ = true;
    Q_EMIT playlistsChanged();
    container_.invalidate(playlistsProvider);
    [](QPointer<LibraryScreenModel> self, QCoro::Task<> next) -> QCoro::Task<> {
        co_await std::move(next);
        if (self) {
            self->playlistsReloading_ = false;
            Q_EMIT self->playlistsChanged();
        }
    }(QPointer<LibraryScreenModel>(this), settle(container_.read(playlistsProvider.future())));
}

void LibraryScreenModel::playFavorite(int index) {
    const QList<Track>& shown = favoriteTracks_.tracks();
    if (index < 0 || index >= shown.size()) {
        return;
    }
    playTracks(container_, shown, index);
}

void LibraryScreenModel::openFavoriteMenu(int index, double x, double y) {
    const QList<Track>& shown = favoriteTracks_.tracks();
    if (index < 0 || index >= shown.size()) {
        return;
    }
    // A copy, since the menu's action may run after a refresh has changed the rows; index must
    // still point at the same track.
    const QList<Track> list = shown;
    openTrackMenu(
        container_, this, router_, list.at(index),
        [this, list, index] { playTracks(container_, list, index); }, QPointF(x, y));
}

void LibraryScreenModel::openPlaylist(const QString& id) {
    // The "id" given here fills ":id" in the path registered for "playlist-detail".
    router_->pushNamed(QStringLiteral("playlist-detail"), {{QStringLiteral("id"), id}});
}

void LibraryScreenModel::requestCreatePlaylist() {
    createPlaylist();
}

QCoro::Task<> LibraryScreenModel::createPlaylist() {
    QPointer<LibraryScreenModel> self(this);
    di::Container& container = container_;
    // The reference above can't tell whether the container still exists; this weak pointer can,
    // once the wait is over.
    const std::weak_ptr<const void> containerLife = container.lifetime();
    const std::optional<QString> name = co_await promptForName(container, newPlaylistPrompt());
    // The name is trimmed: " Mix " is sent as "Mix", and a name of blanks creates nothing.
    if (!self || containerLife.expired() || !name || name->trimmed().isEmpty()) {
        co_return;
    }
    try {
        auto edits = container.read(libraryEditsProvider);
        const Playlist created = co_await edits->createPlaylist(name->trimmed());
        // The playlist exists by now even if the page is gone; only opening it is skipped.
        if (self) {
            openPlaylist(created.id());
        }
    } catch (const std::exception& failure) {
        qCInfo(libraryScreenLog) << "playlist not created:" << failure.what();
        if (self) {
            postSnack(container_, createFailedMessage(), kFailureMs);
        }
    }
}

}  // namespace vorelune
