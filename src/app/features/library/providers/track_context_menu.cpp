/*
 * Shows a track's menu as a dialog, waits for the value it gives back and runs the matching
 * action. showTrackContextMenu moves the request into a MenuContext and copies that into the step
 * it starts, so a step keeps its own data while it waits. After a wait the step asks the context
 * again whether the container, and where needed the view, is still there. Opening a page or a
 * second dialog needs the view, while a favourite is changed without it. Failed edits are logged
 * and reported by a message; lists that fail to load are just logged.
 */
#include "features/library/providers/track_context_menu.h"

#include <QLoggingCategory>
#include <QVariantMap>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "core/di/container.h"
#include "core/navigation/app_router.h"
#include "features/catalog/providers/catalog_providers.h"
#include "features/library/providers/favorites_provider.h"
#include "features/library/providers/library_dialogs.h"
#include "features/library/providers/library_edits.h"
#include "features/library/providers/playlists_providers.h"
#include "features/library/providers/track_menu_models.h"

namespace vorelune {

namespace {

// The category starts at warning level, so the info lines written below stay hidden until a
// logging rule turns them on.
Q_LOGGING_CATEGORY(trackMenuLog, "vorelune.library", QtWarningMsg)

constexpr int kFailureMs = 4000;
constexpr int kSuccessMs = 2000;

// The menu's steps run across waits: each checks that the container and
// the view that opened the menu are still there before going on.
struct MenuContext {
    // Not owned: it may dangle once containerLife has expired, so ask alive() before using it
    // after a wait.
    di::Container* container;
    std::weak_ptr<const void> containerLife;
    TrackMenuRequest request;

    // The order matters: the pointer is followed only after the lifetime handle shows that the
    // container still exists.
    bool alive() const { return !containerLife.expired() && !container->isDisposed(); }
    // A request without a viewShown callback counts as shown, so the callback is optional and its
    // absence doesn't block the later steps.
    bool viewShown() const { return alive() && (!request.viewShown || request.viewShown()); }
    void say(const QString& message, int durationMs) const {
        if (viewShown() && request.showMessage) {
            request.showMessage(message, durationMs);
        }
    }
};

// Whether the favourites already loaded hold the track. Nothing is fetched
// for this: favourites that nobody shows count as none.
bool isFavourite(di::Container& container, const Track& track) {
    if (!container.exists(favoritesProvider)) {
        return false;
    }
    // Kept in a local because `list` may point into it; calling valueOrNull() on the temporary
    // could leave the pointer dangling.
    const di::AsyncValue<QList<Track>> favourites = container.read(favoritesProvider);
    const QList<Track>* list = favourites.valueOrNull();
    // Without a loaded value the track counts as not favourite, so the menu offers to add it.
    if (!list) {
        return false;
    }
    for (const Track& favourite : *list) {
        if (favourite.id() == track.id()) {
            return true;
        }
    }
    return false;
}

// Runs without asking for the view: the change is wanted even if the page has closed, and say()
// drops the error message by itself in that case.
QCoro::Task<> toggleFavourite(MenuContext context) {
    try {
        // Read inside the try, so a failure to build the edits object is reported like a failed
        // change.
        auto edits = context.container->read(libraryEditsProvider);
        co_await edits->toggleFavorite(context.request.track);
    } catch (const std::exception& failure) {
        qCInfo(trackMenuLog) << "favourite not changed:" << failure.what();
        context.say(QStringLiteral("Impossible de modifier le favori."), kFailureMs);
    }
}

// The track gives its album's title but the page needs an id, so the title is looked up in the
// album list. The comparison is exact, case and spaces included, and stops at the first match.
QCoro::Task<> openAlbum(MenuContext context) {
    const QString title = context.request.track.album().value_or(QString());
    std::optional<QString> albumId;
    try {
        const QList<Album> albums = co_await context.container->read(albumsProvider.future());
        for (const Album& album : albums) {
            if (album.title() == title) {
                albumId = album.id();
                break;
            }
        }
    } catch (const std::exception& failure) {
        // No message here: albumId stays empty and the check below ends the step, just as when no
        // album matches.
        qCInfo(trackMenuLog) << "albums not loaded:" << failure.what();
    }
    // The view is asked again because it may have closed while the albums were loading; the router
    // is optional in the request.
    if (!albumId || !context.viewShown() || !context.request.router) {
        co_return;
    }
    context.request.router->pushNamed(QStringLiteral("album-detail"),
                                      {{QStringLiteral("id"), *albumId}});
}

// Up to two dialogs and two edits in a row: pick a playlist, name a new one if asked, create it,
// then add the track. Closing either dialog ends the step without a message.
QCoro::Task<> addToPlaylist(MenuContext context) {
    QList<Playlist> playlists;
    try {
        playlists = co_await context.container->read(playlistsProvider.future());
    } catch (const std::exception& failure) {
        // The sheet still offers a new playlist.
        qCInfo(trackMenuLog) << "playlists not loaded:" << failure.what();
    }
    if (!context.viewShown()) {
        co_return;
    }
    const QVariant chosen =
        co_await showLibraryDialog(*context.container, QStringLiteral("AddToPlaylistSheet"),
                                   std::make_unique<AddToPlaylistSheetModel>(playlists));
    // An invalid QVariant means that the sheet was closed without a choice.
    if (!chosen.isValid() || !context.viewShown()) {
        co_return;
    }
    const QVariantMap choice = chosen.toMap();
    // Empty for the "new" row; the id of the created playlist replaces it below before addTracks
    // uses it.
    QString playlistId = choice.value(QStringLiteral("id")).toString();
    auto edits = context.container->read(libraryEditsProvider);

    if (choice.value(QStringLiteral("kind")).toString() == QStringLiteral("new")) {
        const std::optional<QString> name =
            co_await promptForName(*context.container, newPlaylistPrompt());
        // A name such as "   " trims to nothing and is treated like a cancelled prompt, so no
        // playlist is created for it.
        if (!name || name->trimmed().isEmpty() || !context.viewShown()) {
            co_return;
        }
        // Creating and adding have separate try blocks so that each failure gets its own message,
        // and a failed creation returns before addTracks could run with an empty id.
        try {
            const Playlist created = co_await edits->createPlaylist(name->trimmed());
            playlistId = created.id();
        } catch (const std::exception& failure) {
            qCInfo(trackMenuLog) << "playlist not created:" << failure.what();
            context.say(QStringLiteral("Impossible de créer la playlist."), kFailureMs);
            co_return;
        }
    }

    try {
        QStringList trackIds{context.request.track.id()};
        co_await edits->addTracks(playlistId, trackIds);
    } catch (const std::exception& failure) {
        qCInfo(trackMenuLog) << "track not added:" << failure.what();
        context.say(QStringLiteral("Impossible d'ajouter la piste."), kFailureMs);
        co_return;
    }
    context.say(QStringLiteral("Ajouté à la playlist."), kSuccessMs);
}

}  // namespace

QCoro::Task<> showTrackContextMenu(di::Container& container, TrackMenuRequest request) {
    MenuContext context{&container, container.lifetime(), std::move(request)};
    // Bound after the move, so it refers to the track held in this coroutine's frame, which is
    // still valid after the wait.
    const Track& track = context.request.track;
    auto menu = std::make_unique<TrackMenuModel>(track, isFavourite(container, track),
                                                 context.request.position);
    QCoro::Task<QVariant> shown =
        showLibraryDialog(container, QStringLiteral("TrackContextMenu"), std::move(menu));
    const QVariant chosen = co_await std::move(shown);
    // Asks for the container alone, because "play" and "favorite" go ahead without the view. The
    // viewShown() branch further down stops the other entries, so a new entry's place in the chain
    // decides whether it needs the view.
    if (!chosen.isValid() || !context.alive()) {
        co_return;
    }
    const QString value = chosen.toString();
    if (value == QStringLiteral("play")) {
        if (context.request.onPlay) {
            context.request.onPlay();
        }
    } else if (value == QStringLiteral("favorite")) {
        co_await toggleFavourite(context);
    } else if (!context.viewShown()) {
        co_return;
    } else if (value == QStringLiteral("playlist")) {
        co_await addToPlaylist(context);
    } else if (value == QStringLiteral("detail")) {
        if (context.request.router) {
            context.request.router->pushNamed(QStringLiteral("track-detail"),
                                              {{QStringLiteral("id"), track.id()}});
        }
    } else if (value == QStringLiteral("album")) {
        co_await openAlbum(context);
    }
}

}  // namespace vorelune
