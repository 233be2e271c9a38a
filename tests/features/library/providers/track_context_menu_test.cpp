/*
 * Drives the context menu of a track from its entries to their effects: favourite and playlist
 * edits, the row's play action, snack messages and page changes. A test calls open() to start the
 * app on /catalog with overridden data, then menuFor() to show the menu and get its model, then
 * chooses an entry and lets the app settle before checking. Edits are read back from edits.calls
 * as short strings such as "add p1 [t1]", and a name put in edits.failing makes that kind of edit
 * fail. The menu's callbacks work on plays, snacks and viewShown of the test object itself.
 */
#include "features/library/providers/track_context_menu.h"

#include <gtest/gtest.h>

#include <QPointF>
#include <memory>

#include "features/library/library_screen_fixture.h"
#include "features/library/providers/track_menu_models.h"

namespace vorelune::test {
namespace {

using namespace std::chrono_literals;
using Snack = QPair<QString, int>;

// The unreachable co_return is what makes this a coroutine, so the exception is kept in the
// returned task and surfaces where the task is awaited. Without it this would be a plain function
// that throws straight at its caller.
QCoro::Task<QList<Playlist>> refused() {
    throw NetworkException(QStringLiteral("down"));
    co_return QList<Playlist>{};
}

// The menu of one track, opened by a view the test can make disappear.
class TrackMenuTest : public LibraryFixture {
public:
    // An empty argument stands for one playlist, p1 "Une" with a count of 1; a test that passes
    // overrides gets no playlist from here. The two albums are added either way and share the
    // title "Nuit", so that a lookup by title has to pick one.
    void open(std::vector<di::Override> data = {}) {
        if (data.empty()) {
            data.push_back(di::overrideWithValue(
                playlistsProvider, di::AsyncValue<QList<Playlist>>::data({playlist(
                                       QStringLiteral("p1"), QStringLiteral("Une"), 1)})));
        }
        data.push_back(di::overrideWithValue(
            albumsProvider,
            di::AsyncValue<QList<Album>>::data(
                {Album(Album::Fields{.id = QStringLiteral("al1"), .title = QStringLiteral("Nuit")}),
                 Album(Album::Fields{.id = QStringLiteral("al2"),
                                     .title = QStringLiteral("Nuit")})})));
        start(std::move(data));
        router->go(QStringLiteral("/catalog"));
    }

    // The callbacks capture the test object rather than values, so a test can flip viewShown after
    // the menu is open and the menu sees the new value.
    TrackMenuModel* menuFor(const Track& shown) {
        TrackMenuRequest request;
        request.track = shown;
        request.onPlay = [this] { ++plays; };
        request.position = QPointF(40, 60);
        request.router = router;
        request.viewShown = [this] { return viewShown; };
        request.showMessage = [this](const QString& message, int durationMs) {
            snacks.append({message, durationMs});
        };
        showTrackContextMenu(*container, std::move(request));
        return dialog<TrackMenuModel>();
    }

    // Keeps the favourites loaded, as the favourites tab does.
    void showFavourites() {
        // The subscription is held by a member so that the provider stays in use after this method
        // returns. Its callback is empty because listening is all that counts.
        favouritesShown = container->listen(favoritesProvider, [](const auto&, const auto&) {});
        processUntil([&] { return container->read(favoritesProvider).hasValue(); }, 2s);
    }

    int plays = 0;
    bool viewShown = true;
    QList<Snack> snacks;
    di::Subscription favouritesShown;
};

// The album entry comes last and needs a title that is more than white space: "Nuit" gives five
// entries, while "  " trims to nothing and gives the same four as no album.
TEST_F(TrackMenuTest, AnAlbumTitleAddsAFifthEntry) {
    struct Case {
        const char* what;
        std::optional<QString> album;
        QString last;
    };
    const QList<Case> cases{
        {"no album", std::nullopt, QStringLiteral("Voir la piste")},
        {"blank album", QStringLiteral("  "), QStringLiteral("Voir la piste")},
        {"album", QStringLiteral("Nuit"), QStringLiteral("Voir l'album « Nuit »")},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrackMenuModel* menu = menuFor(track(QStringLiteral("t1"), c.album));
        ASSERT_TRUE(menu);
        const QStringList labels = menu->labels();
        EXPECT_EQ(labels.size(), c.album && !c.album->trimmed().isEmpty() ? 5 : 4);
        EXPECT_EQ(labels.mid(0, 4),
                  (QStringList{
                      QStringLiteral("Lire maintenant"), QStringLiteral("Ajouter aux favoris"),
                      QStringLiteral("Ajouter à une playlist"), QStringLiteral("Voir la piste")}));
        EXPECT_EQ(labels.last(), c.last);
        EXPECT_EQ(menu->anchorX(), 40);
        EXPECT_EQ(menu->anchorY(), 60);
        menu->dismiss();
        settle();
    }
    // Opening and dismissing three menus must leave no trace: nothing played, nothing edited.
    EXPECT_EQ(plays, 0);
    EXPECT_TRUE(edits.calls.isEmpty());
}

TEST_F(TrackMenuTest, TheFavouriteEntryFollowsOnlyTheLoadedFavourites) {
    open({di::overrideWithValue(favoritesProvider, std::make_shared<LoadedFavorites>(QList<Track>{
                                                       track(QStringLiteral("t1"))}))});
    // The flag on the track is set to show that it has no say: the label still offers to add, and
    // choosing it records "favorite t1".
    Track markedFavourite = track(QStringLiteral("t1"));
    markedFavourite = markedFavourite.copyWith({.isFavorite = true});

    // Nobody shows the favourites: none are loaded, whatever the track says.
    TrackMenuModel* menu = menuFor(markedFavourite);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->labels().at(1), QStringLiteral("Ajouter aux favoris"));
    menu->choose(QStringLiteral("favorite"));
    settle();
    EXPECT_EQ(edits.calls, QStringList{QStringLiteral("favorite t1")});

    // Now that the loaded list holds t1, the label turns to removal, though the track passed in is
    // not marked here.
    showFavourites();
    menu = menuFor(track(QStringLiteral("t1")));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->labels().at(1), QStringLiteral("Retirer des favoris"));
    menu->dismiss();
    settle();
}

TEST_F(TrackMenuTest, PlayRunsTheRowActionAndARefusedFavouriteSaysSo) {
    open();
    menuFor(track(QStringLiteral("t1")))->choose(QStringLiteral("play"));
    settle();
    EXPECT_EQ(plays, 1);

    // A failing edit is named by its kind, not by its track. Its message stays for 4000 ms,
    // against 2000 ms for a successful playlist edit.
    edits.failing.insert(QStringLiteral("favorite"));
    menuFor(track(QStringLiteral("t1")))->choose(QStringLiteral("favorite"));
    settle();
    EXPECT_EQ(snacks, (QList<Snack>{{QStringLiteral("Impossible de modifier le favori."), 4000}}));
}

TEST_F(TrackMenuTest, TheSheetListsPlaylistsInThePluralAndAddsTheTrack) {
    open();
    menuFor(track(QStringLiteral("t1")))->choose(QStringLiteral("playlist"));
    AddToPlaylistSheetModel* sheet = dialog<AddToPlaylistSheetModel>();
    ASSERT_TRUE(sheet);
    // Row 0 is the entry for a new playlist, so the loaded playlists start at row 1 and p1 is
    // chosen with 1.
    ASSERT_EQ(sheet->rows().size(), 2);
    EXPECT_EQ(sheet->rows().at(0).toMap().value(QStringLiteral("title")),
              QStringLiteral("Nouvelle playlist"));
    // The plural is used whatever the count: the playlist of one track reads "1 pistes".
    EXPECT_EQ(sheet->rows().at(1).toMap().value(QStringLiteral("subtitle")),
              QStringLiteral("1 pistes"));
    sheet->choose(1);
    settle();
    EXPECT_EQ(edits.calls, QStringList{QStringLiteral("add p1 [t1]")});
    EXPECT_EQ(snacks, (QList<Snack>{{QStringLiteral("Ajouté à la playlist."), 2000}}));

    // Cleared so that the comparison below sees the failure's message alone.
    snacks.clear();
    edits.failing.insert(QStringLiteral("add"));
    menuFor(track(QStringLiteral("t1")))->choose(QStringLiteral("playlist"));
    dialog<AddToPlaylistSheetModel>()->choose(1);
    settle();
    EXPECT_EQ(snacks, (QList<Snack>{{QStringLiteral("Impossible d'ajouter la piste."), 4000}}));
}

// Row 0 of the sheet leads to a name prompt, whose text decides what follows. " Mix " is trimmed
// to "Mix", the created playlist comes back as new-id, and the track is added to that id. Blanks
// create nothing and say nothing. A refused creation shows its own message and the add is not
// tried.
TEST_F(TrackMenuTest, ANewPlaylistIsCreatedThenGivenTheTrack) {
    struct Case {
        const char* what;
        QString typed;
        QSet<QString> failing;
        QStringList calls;
        QList<Snack> snacks;
    };
    const QList<Case> cases{
        {"named",
         QStringLiteral(" Mix "),
         {},
         {QStringLiteral("create Mix"), QStringLiteral("add new-id [t1]")},
         {{QStringLiteral("Ajouté à la playlist."), 2000}}},
        {"blanks", QStringLiteral("   "), {}, {}, {}},
        {"refused",
         QStringLiteral("Mix"),
         {QStringLiteral("create")},
         {QStringLiteral("create Mix")},
         {{QStringLiteral("Impossible de créer la playlist."), 4000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The playlists cannot be loaded: the sheet still offers a new one.
        open({di::overrideWith(playlistsProvider, [](di::Ref&) { return refused(); })});
        // Assigned rather than inserted, so that a failure set by one case does not carry over to
        // the next.
        edits.failing = c.failing;
        menuFor(track(QStringLiteral("t1")))->choose(QStringLiteral("playlist"));
        AddToPlaylistSheetModel* sheet = dialog<AddToPlaylistSheetModel>();
        ASSERT_TRUE(sheet);
        ASSERT_EQ(sheet->rows().size(), 1);
        sheet->choose(0);
        NamePromptModel* prompt = dialog<NamePromptModel>();
        ASSERT_TRUE(prompt);
        EXPECT_EQ(prompt->title(), QStringLiteral("Nouvelle playlist"));
        prompt->confirm(c.typed);
        settle();
        EXPECT_EQ(edits.calls, c.calls);
        EXPECT_EQ(snacks, c.snacks);
        edits.calls.clear();
        snacks.clear();
        // The cases share one test object, so the app is torn down by hand before the next open().
        // The framework calls TearDown() again after the last case, so it has to bear being run
        // twice in a row.
        TearDown();
    }
}

TEST_F(TrackMenuTest, PagesOpenOnlyWhileTheViewIsShown) {
    open();
    menuFor(track(QStringLiteral("t1")))->choose(QStringLiteral("detail"));
    settle();
    EXPECT_EQ(router->location(), QStringLiteral("/catalog/t1"));

    router->go(QStringLiteral("/catalog"));
    // The track carries the title of its album, which al1 and al2 share; the first in the list is
    // the one opened.
    menuFor(track(QStringLiteral("t1"), QStringLiteral("Nuit")))->choose(QStringLiteral("album"));
    EXPECT_TRUE(processUntil(
        [&] { return router->location() == QStringLiteral("/catalog/album/al1"); }, 2s));

    // The view went while the menu was open: nothing opens.
    router->go(QStringLiteral("/catalog"));
    TrackMenuModel* menu = menuFor(track(QStringLiteral("t1")));
    // Flipped between opening the menu and choosing, so the view has to be asked at the moment of
    // the choice. The count of 0 then shows that the menu closed and no playlist sheet took its
    // place.
    viewShown = false;
    menu->choose(QStringLiteral("playlist"));
    settle();
    EXPECT_EQ(host->count(), 0);
    EXPECT_EQ(router->location(), QStringLiteral("/catalog"));
}

}  // namespace
}  // namespace vorelune::test
