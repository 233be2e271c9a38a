/*
 * Plays one long user story through the view models against a live demo server. Each step acts on
 * the model on top, then waits with processUntil for its effect before the next one starts. The
 * steps build on each other: the track found by search becomes a favourite, goes into a new
 * playlist and is at last played from that playlist's page. Favourites, playlists and streams are
 * checked at the server, so a change kept only inside the app would not pass.
 */
#include <gtest/gtest.h>

#include <QList>
#include <QStringList>
#include <chrono>

#include "app/app_flow_fixture.h"
#include "core/api/providers/catalog_client_provider.h"
#include "core/models/track.h"
#include "features/catalog/presentation/catalog_screen_model.h"
#include "features/home/presentation/home_screen_model.h"
#include "features/library/presentation/library_screen_model.h"
#include "features/library/presentation/playlist_detail_model.h"
#include "features/library/providers/library_dialogs.h"
#include "features/library/providers/track_menu_models.h"
#include "features/search/presentation/search_screen_model.h"
#include "shared/views/dialog_host.h"
#include "shared/views/track_list_model.h"
#include "support/async.h"

namespace vorelune {
namespace {

using namespace std::chrono_literals;
using CatalogFlowTest = test::AppFlowTest;

// The app's root against the demo server, driven through the screens' view
// models as the views drive them: home, catalogue, search, the track menu
// (favourite, then a new playlist), the library and playback from the
// playlist page. What changed is read back from the server.
TEST_F(CatalogFlowTest, BrowseSearchFavouriteAddToANewPlaylistAndPlayIt) {
    startApp();
    ASSERT_TRUE(test::processUntil([&] { return shell() != nullptr; }, 20s));
    const QList<Track> catalogue = test::await(container->read(catalogClientProvider)->getTracks());
    // This list is the yardstick for the steps below, and catalogue[2] needs at least three
    // tracks.
    ASSERT_GE(catalogue.size(), 3);

    // Home: "Écouter maintenant" plays the whole list from its first track.
    HomeScreenModel* home = nullptr;
    // The top model is fetched again on each try, because another page may still be on top. The
    // cast gives null until home is there, and its list may fill later still.
    ASSERT_TRUE(test::processUntil(
        [&] {
            home = qobject_cast<HomeScreenModel*>(test::topModelOf(*app));
            return home && home->recent()->count() > 0;
        },
        20s));
    home->playAt(0);
    ASSERT_TRUE(test::processUntil([&] { return currentId() == catalogue[0].id(); }, 20s));
    EXPECT_EQ(handler->queue().size(), catalogue.size());

    // The catalogue's two tabs.
    router().go(QStringLiteral("/catalog"));
    CatalogScreenModel* explorer = nullptr;
    ASSERT_TRUE(test::processUntil(
        [&] {
            explorer = qobject_cast<CatalogScreenModel*>(test::topModelOf(*app));
            return explorer && explorer->tracks()->count() == catalogue.size();
        },
        20s));
    explorer->setCurrentTab(1);
    EXPECT_TRUE(test::processUntil([&] { return explorer->albums()->count() > 0; }, 20s));

    // Search for the third track's title.
    const Track wanted = catalogue[2];
    router().go(QStringLiteral("/search"));
    SearchScreenModel* search = nullptr;
    // The single = is meant: the condition stores the model and tests it for null in one go.
    ASSERT_TRUE(test::processUntil(
        [&] { return (search = qobject_cast<SearchScreenModel*>(test::topModelOf(*app))); }));
    search->setFieldText(wanted.title());
    ASSERT_TRUE(test::processUntil([&] { return search->tracks()->count() > 0; }, 20s));
    // The wanted track need not be the first hit, so its row is looked up. indexOf gives -1 when
    // it is absent, which the next line catches.
    const int row = static_cast<int>(search->tracks()->tracks().indexOf(wanted));
    ASSERT_GE(row, 0) << "no result for " << wanted.title().toStdString();

    auto dialogs = container->read(dialogHostProvider);
    // Null when no dialog is open or the top one is of another type. Call it afresh each time, as
    // the top dialog changes from step to step.
    auto topMenu = [&] { return qobject_cast<TrackMenuModel*>(dialogs->top()); };

    // Favourite it through the track menu.
    search->openMenu(row, 120, 80);
    ASSERT_TRUE(test::processUntil([&] { return topMenu() != nullptr; }));
    EXPECT_TRUE(topMenu()->labels().contains(QStringLiteral("Ajouter aux favoris")));
    // Entries are chosen by a fixed id, not by the label shown.
    topMenu()->choose(QStringLiteral("favorite"));
    const std::string favoritesPath = "/api/vorelune/apps/v2/library/favorites";
    EXPECT_TRUE(test::processUntil(
        [&] {
            const auto reply = demo.get(QString::fromStdString(favoritesPath), bearer);
            return reply.status == 200 && reply.body.contains(wanted.id().toUtf8());
        },
        10s));

    // Add it to a new playlist: "Ajouter à une playlist", "Nouvelle
    // playlist", a name with blanks around it.
    search->openMenu(row, 120, 80);
    ASSERT_TRUE(test::processUntil([&] { return topMenu() != nullptr; }));
    topMenu()->choose(QStringLiteral("playlist"));
    AddToPlaylistSheetModel* sheet = nullptr;
    ASSERT_TRUE(test::processUntil(
        [&] { return (sheet = qobject_cast<AddToPlaylistSheetModel*>(dialogs->top())); }, 10s));
    // Row 0 must be the entry for a new playlist, since the name prompt is awaited next.
    sheet->choose(0);
    NamePromptModel* prompt = nullptr;
    ASSERT_TRUE(test::processUntil(
        [&] { return (prompt = qobject_cast<NamePromptModel*>(dialogs->top())); }, 10s));
    prompt->confirm(QStringLiteral("  Trajets  "));
    QString playlistId;
    ASSERT_TRUE(test::processUntil(
        [&] {
            const auto reply = demo.get(QStringLiteral("/api/vorelune/apps/v2/playlists"), bearer);
            // Another status is not a failure yet: the request is repeated until the time limit.
            if (reply.status != 200) {
                return false;
            }
            const auto body = reply.json();
            for (const auto& playlist : body["data"]) {
                // Asks for the name without its blanks and for one track, so the wait covers both
                // the creation of the playlist and the adding of the track. Until both hold,
                // playlistId stays empty.
                if (playlist.value("name", std::string()) == "Trajets" &&
                    playlist.value("track_count", 0) == 1) {
                    playlistId = QString::fromStdString(playlist.value("id", std::string()));
                }
            }
            return !playlistId.isEmpty();
        },
        10s));

    // The library lists it; its page plays the track.
    router().go(QStringLiteral("/library"));
    LibraryScreenModel* library = nullptr;
    ASSERT_TRUE(test::processUntil(
        [&] { return (library = qobject_cast<LibraryScreenModel*>(test::topModelOf(*app))); }));
    library->openPlaylist(playlistId);
    PlaylistDetailModel* detail = nullptr;
    ASSERT_TRUE(test::processUntil(
        [&] {
            detail = qobject_cast<PlaylistDetailModel*>(test::topModelOf(*app));
            return detail && detail->tracks()->count() == 1;
        },
        10s));
    EXPECT_EQ(detail->name(), QStringLiteral("Trajets"));
    detail->play(0);
    // A position of 200 ms or more shows that playback is moving, not just that the track was made
    // current. Home started catalogue[0], so the id has to change to that of catalogue[2].
    ASSERT_TRUE(
        test::processUntil([&] { return currentId() == wanted.id() && position() >= 200ms; }, 20s));
    // The count comes first, because allWithBearer is also true when there was no request.
    EXPECT_TRUE(test::processUntil([&] { return streamsOf(wanted.id()).count >= 1; }, 10s));
    EXPECT_TRUE(streamsOf(wanted.id()).allWithBearer);
}

}  // namespace
}  // namespace vorelune
