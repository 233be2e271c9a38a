/*
 * Drives the page models of the catalogue, an album and a track without any view, and checks the
 * column and shuffle functions on their own. A test fills the scripted lists, calls start() to
 * build the container and the router, then makes a model on context(). List fetches end when
 * finishFetches() moves the virtual clock, while album and track details are overridden with ready
 * values. Results are read from the model, the fetch counters, the router's location and the audio
 * handler's queue. A model has to be gone before the container it was given.
 */
#include <QMap>
#include <QSet>

#include "catalog_screens_fixture.h"
#include "features/catalog/presentation/album_detail_model.h"
#include "features/catalog/presentation/catalog_playback.h"
#include "features/catalog/presentation/catalog_screen_model.h"
#include "features/catalog/presentation/track_detail_model.h"

namespace vorelune {
namespace {

using test::processUntil;

class CatalogScreenModelTest : public test::CatalogScreensFixture {};

// The model is read once before the clock moves, when the track list must still be loading, and
// again after both fetches have ended.
TEST_F(CatalogScreenModelTest, ShowsBothListsAndPlaysTheWholeListFromARow) {
    tracks->items = tracksNamed({"t1", "t2", "t3"});
    albums->items = {album("a1", "Nuit"), album("a2", "Jour")};
    start({}, QStringLiteral("/catalog"));
    CatalogScreenModel model(context());
    EXPECT_TRUE(model.tracksState()->loading());
    EXPECT_EQ(model.currentTab(), CatalogScreenModel::TracksTab);
    finishFetches();

    ASSERT_TRUE(model.tracksState()->hasData());
    ASSERT_TRUE(model.albumsState()->hasData());
    EXPECT_EQ(model.tracks()->count(), 3);
    EXPECT_EQ(model.albums()->count(), 2);
    EXPECT_EQ(model.albums()->data(model.albums()->index(1), AlbumListModel::TitleRole), "Jour");

    // Playing row 1 queues all three tracks and starts at t2, so the tracks before the row stay
    // reachable.
    model.playTrackAt(1);
    EXPECT_TRUE(queued({"t1", "t2", "t3"}, "t2"));

    // The album page is pushed over the catalogue, so there is a page to go back to. Opening the
    // search afterwards leaves nothing to pop, even with the album page on top just before.
    model.openAlbumAt(1);
    EXPECT_EQ(router->location(), "/catalog/album/a2");
    EXPECT_TRUE(router->canPop());
    model.openSearch();
    EXPECT_EQ(router->location(), "/search");
    EXPECT_FALSE(router->canPop());
}

TEST_F(CatalogScreenModelTest, SwitchingTabsFetchesNothingAndRetriesFetchOnlyTheirList) {
    tracks->items = tracksNamed({"t1"});
    start();
    CatalogScreenModel model(context());
    finishFetches();
    EXPECT_EQ(tracks->fetches, 1);
    EXPECT_EQ(albums->fetches, 1);

    // Both lists were fetched once for the new model. Going to the albums and back must leave both
    // counters at 1, even after the clock has moved far enough to end a further fetch.
    model.setCurrentTab(CatalogScreenModel::AlbumsTab);
    model.setCurrentTab(CatalogScreenModel::TracksTab);
    finishFetches();
    EXPECT_EQ(tracks->fetches, 1);
    EXPECT_EQ(albums->fetches, 1);

    // The albums are empty: "Actualiser" fetches them again, and only them.
    EXPECT_EQ(model.albums()->count(), 0);
    model.reloadAlbums();
    finishFetches();
    EXPECT_EQ(albums->fetches, 2);
    // The counters tell the two retries apart: the albums went from 1 to 2 above, and now the
    // tracks do so while the albums stay at 2.
    model.reloadTracks();
    finishFetches();
    EXPECT_EQ(tracks->fetches, 2);
    EXPECT_EQ(albums->fetches, 2);
}

TEST_F(CatalogScreenModelTest, AFailedListShowsItsMessageAndARetryThatFailsKeepsIt) {
    tracks->fail = true;
    start();
    CatalogScreenModel model(context());
    finishFetches();
    ASSERT_TRUE(model.tracksState()->hasError());
    EXPECT_FALSE(model.tracksState()->errorMessage().isEmpty());

    // Each status is recorded as it is signalled, so a loading state that comes and goes between
    // the two errors would be caught. Looking at the end state alone would miss it.
    QList<AsyncState::Status> seen;
    QObject::connect(model.tracksState(), &AsyncState::changed,
                     [&] { seen.append(model.tracksState()->status()); });
    model.reloadTracks();
    finishFetches();
    EXPECT_FALSE(seen.contains(AsyncState::Loading));
    EXPECT_TRUE(model.tracksState()->hasError());

    // The script is read when a fetch ends, so this change reaches the next reload and leaves the
    // error on show until then.
    tracks->fail = false;
    tracks->items = tracksNamed({"t9"});
    model.reloadTracks();
    finishFetches();
    EXPECT_TRUE(model.tracksState()->hasData());
    EXPECT_EQ(model.tracks()->count(), 1);
}

TEST_F(CatalogScreenModelTest, PullToRefreshLastsUntilTheNewListCame) {
    tracks->items = tracksNamed({"t1"});
    start();
    CatalogScreenModel model(context());
    finishFetches();

    tracks->items = tracksNamed({"t1", "t2"});
    // The scripted fetch takes 100 ms: after 99 ms the pull is still on, and one more millisecond
    // makes the answer due. The result then travels through the event loop, hence the wait with
    // processUntil.
    model.pullTracks();
    EXPECT_TRUE(model.tracksPulling());
    model.pullTracks();  // a second pull while waiting starts nothing
    // The previous list stays on screen meanwhile.
    EXPECT_TRUE(model.tracksState()->hasData());
    EXPECT_EQ(model.tracks()->count(), 1);
    clock->advance(Ms(99));
    EXPECT_TRUE(model.tracksPulling());
    clock->advance(Ms(1));
    ASSERT_TRUE(processUntil([&] { return !model.tracksPulling(); }));
    EXPECT_EQ(model.tracks()->count(), 2);
    // One fetch for the first load and one for the pull: the second pull, made while the first was
    // waiting, added none.
    EXPECT_EQ(tracks->fetches, 2);

    // A failed pull ends too, on the error.
    albums->fail = true;
    // The albums loaded without error at the start, so the error seen at the end can come from
    // this pull alone.
    model.pullAlbums();
    EXPECT_TRUE(model.albumsPulling());
    finishFetches();
    ASSERT_TRUE(processUntil([&] { return !model.albumsPulling(); }));
    EXPECT_TRUE(model.albumsState()->hasError());
}

TEST(CatalogGridTest, ColumnsFollowTheAvailableWidth) {
    // The widths sit on both sides of each step: 519 still gives 2 columns and 520 gives 3, with
    // further steps at 760, 1080 and 1400. The last pair shows that the count stays at 6 on very
    // wide windows.
    const std::pair<double, int> cases[] = {{300, 2},  {519, 2},  {520, 3},  {759, 3},  {760, 4},
                                            {1079, 4}, {1080, 5}, {1399, 5}, {1400, 6}, {2400, 6}};
    for (const auto& [width, columns] : cases) {
        EXPECT_EQ(CatalogScreenModel::albumColumns(width), columns) << width;
    }
}

// Four tracks have 4! = 24 orders, so 2400 runs give about 100 of each, and each track should come
// first about 600 times. The fixed seed makes every run of the test draw the same numbers, so the
// outcome does not vary.
TEST(CatalogShuffleTest, ShufflesACopyUniformlyWithTheGivenGenerator) {
    QList<Track> list;
    for (int i = 0; i < 4; ++i) {
        list.append(Track(Track::Fields{.id = QString::number(i)}));
    }
    const QList<Track> original = list;
    SeededUniformRandom random(5);
    QMap<QString, int> firsts;
    QSet<QString> orders;
    for (int run = 0; run < 2400; ++run) {
        const QList<Track> shuffled = catalog::shuffledCopy(list, random);
        ASSERT_EQ(shuffled.size(), 4);
        QStringList ids;
        for (const auto& t : shuffled) {
            ids.append(t.id());
        }
        orders.insert(ids.join(','));
        ++firsts[ids.first()];
    }
    EXPECT_EQ(list, original);
    EXPECT_EQ(orders.size(), 24);  // every order comes up
    // The standard deviation of a count is about 21 (the root of 2400 × 1/4 × 3/4), so 120 leaves
    // wide room for chance yet shows up a clear bias. The map holds just the ids that came first
    // at least once; the check for all 24 orders covers an id that never did.
    for (const auto& [id, count] : firsts.asKeyValueRange()) {
        EXPECT_NEAR(count, 600, 120) << id.toStdString();
    }
    EXPECT_TRUE(catalog::shuffledCopy({}, random).isEmpty());
}

// Runs an album page's model on a ready album, so that no fetch or clock step is needed.
class AlbumDetailModelTest : public test::CatalogScreensFixture {
protected:
    // The same id keys the overridden provider, the route and the page's parameters; if they
    // differed, the model would not find the album given here. The returned reference is good
    // until the model is reset in TearDown.
    AlbumDetailModel& open(const Album& shown) {
        start({di::overrideWithValue(albumDetailProvider(shown.id()),
                                     di::AsyncValue<Album>::data(shown))},
              QStringLiteral("/catalog/album/") + shown.id());
        model = std::make_unique<AlbumDetailModel>(context(shown.id()));
        return *model;
    }
    // The model was built on a context that refers to the container, so it goes before the base
    // class drops the container.
    void TearDown() override {
        model.reset();
        CatalogScreensFixture::TearDown();
    }
    std::unique_ptr<AlbumDetailModel> model;
};

TEST_F(AlbumDetailModelTest, CountsTheListedTracksOrTheAnnouncedOnes) {
    struct Case {
        const char* what;
        Album album;
        QString text;
    };
    // Listed tracks set the count when there are any, and an announced duration above zero
    // replaces their sum. Two tracks of 180000 ms give 6:00 and a count of 2 in spite of the
    // announced 9, while 61000 ms announced gives 1:01 although the one track lasts 3:00. The word
    // stays plural for a single track.
    const Case cases[] = {
        {"announced only", album("a", "A", {}, 12, 0), "12 pistes • 0:00"},
        {"announced with duration", album("a", "A", {}, 12, 2520000), "12 pistes • 42:00"},
        {"one track", album("a", "A", {track("t1", {}, 185000)}, 1), "1 pistes • 3:05"},
        {"listed beats announced", album("a", "A", tracksNamed({"t1", "t2"}), 9),
         "2 pistes • 6:00"},
        {"announced duration beats the sum", album("a", "A", tracksNamed({"t1"}), 1, 61000),
         "1 pistes • 1:01"},
        {"nothing", album("a", "A"), "0 pistes • 0:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AlbumDetailModel::countTextOf(c.album), c.text) << c.what;
    }
}

// The album announces 12 tracks but lists none. The text follows the announced count, while the
// play actions depend on the listed tracks, so index 0 is already out of range.
TEST_F(AlbumDetailModelTest, AnAlbumWithoutTracksOffersNothingToPlay) {
    AlbumDetailModel& m = open(album("a1", "Vide", {}, 12, 0));
    ASSERT_TRUE(m.state()->hasData());
    EXPECT_EQ(m.title(), "Album");
    EXPECT_EQ(m.albumTitle(), "Vide");
    EXPECT_EQ(m.countText(), "12 pistes • 0:00");
    EXPECT_FALSE(m.hasTracks());
    EXPECT_EQ(m.noTracksText(), "Aucune piste disponible.");
    m.play();
    m.shuffle();
    m.playTrackAt(0);
    // Lets work posted by the three calls run first, so that an empty queue means nothing was
    // started.
    QCoreApplication::processEvents();
    EXPECT_TRUE(handler->queue().isEmpty());
}

TEST_F(AlbumDetailModelTest, PlaysInAlbumOrderOrAShuffledCopy) {
    const QList<Track> list = tracksNamed({"t1", "t2", "t3", "t4", "t5"});
    AlbumDetailModel& m = open(album("a1", "Cinq", list));
    EXPECT_TRUE(m.hasTracks());
    EXPECT_EQ(m.tracks()->count(), 5);

    m.play();
    EXPECT_TRUE(queued({"t1", "t2", "t3", "t4", "t5"}, "t1"));
    // A row deep in the album still queues the whole album and just starts at that track.
    m.playTrackAt(3);
    EXPECT_TRUE(queued({"t1", "t2", "t3", "t4", "t5"}, "t4"));

    // The same generator as the app's, seeded alike, gives the expected order.
    SeededUniformRandom random(kSeed);
    QStringList expected;
    for (const auto& t : catalog::shuffledCopy(list, random)) {
        expected.append(t.id());
    }
    // Both generators start from kSeed, so nothing before this point may draw from the container's
    // one, or the two orders would part.
    m.shuffle();
    EXPECT_TRUE(queued(expected, expected.first()));
    // Makes sure that this seed really changes the order; otherwise the check above would also
    // pass for a model that did not shuffle.
    EXPECT_NE(expected, QStringList({"t1", "t2", "t3", "t4", "t5"}));
    // The album's own order is untouched.
    EXPECT_EQ(m.tracks()->tracks(), list);
}

TEST_F(AlbumDetailModelTest, AFailureShowsItsMessage) {
    // The provider holds the error from the start, so the model shows it without a fetch or a
    // clock step.
    start({di::overrideWithValue(
        albumDetailProvider(QStringLiteral("x")),
        di::AsyncValue<Album>::error(std::make_exception_ptr(NotFoundException())))});
    AlbumDetailModel m(context(QStringLiteral("x")));
    EXPECT_TRUE(m.state()->hasError());
    EXPECT_FALSE(m.state()->errorMessage().isEmpty());
    EXPECT_FALSE(m.hasTracks());
}

class TrackDetailModelTest : public test::CatalogScreensFixture {
protected:
    // Works like the album fixture's open(): one id keys the provider, the route and the
    // parameters. The album list is left to the script, so following the album link takes a real
    // fetch on virtual time.
    TrackDetailModel& open(const Track& shown) {
        start({di::overrideWithValue(trackDetailProvider(shown.id()),
                                     di::AsyncValue<Track>::data(shown))},
              QStringLiteral("/catalog/") + shown.id());
        model = std::make_unique<TrackDetailModel>(context(shown.id()));
        return *model;
    }
    void TearDown() override {
        model.reset();
        CatalogScreensFixture::TearDown();
    }
    // Opens the album link and lets the album list come.
    void openAlbum() {
        // The task is started first, then the clock moves, and the await comes last. Awaiting at
        // once would wait for a list whose 100 ms nobody lets pass.
        QCoro::Task<> opening = model->openAlbum();
        finishFetches();
        test::await(std::move(opening));
    }
    std::unique_ptr<TrackDetailModel> model;
};

TEST_F(TrackDetailModelTest, ShowsTheTrackAndPlaysItAlone) {
    // A duration of 0 is shown as 0:00 and does not hide the text.
    TrackDetailModel& m = open(track("t7", QStringLiteral("Sept"), 0, QStringLiteral("Nuit")));
    ASSERT_TRUE(m.state()->hasData());
    EXPECT_EQ(m.title(), "Piste");
    EXPECT_EQ(m.trackTitle(), "Sept");
    EXPECT_EQ(m.trackArtist(), "Artiste t7");
    EXPECT_EQ(m.albumTitle(), "Nuit");
    EXPECT_EQ(m.durationText(), "0:00");
    m.play();
    EXPECT_TRUE(processUntil([&] { return currentId() == "t7"; }, std::chrono::seconds(5)));
}

TEST_F(TrackDetailModelTest, ABlankAlbumTitleIsNoLink) {
    // The three ways to have no usable title: no value, a value that is an empty string, and one
    // of spaces alone.
    const QList<Track> cases = {track("none", {}, 1000), track("empty", {}, 1000, QString()),
                                track("blank", {}, 1000, QStringLiteral("  "))};
    std::vector<di::Override> overrides;
    for (const Track& t : cases) {
        overrides.push_back(
            di::overrideWithValue(trackDetailProvider(t.id()), di::AsyncValue<Track>::data(t)));
    }
    start(std::move(overrides));
    for (const Track& t : cases) {
        TrackDetailModel m(context(t.id()));
        EXPECT_TRUE(m.albumTitle().isEmpty()) << t.id().toStdString();
        // The clock is not moved here, so the call has to end without the album list. The fetch
        // counter at 0 confirms that the list was not asked for.
        test::await(m.openAlbum());
    }
    EXPECT_EQ(albums->fetches, 0);
}

TEST_F(TrackDetailModelTest, TheAlbumLinkOpensTheFirstAlbumWithExactlyThatTitle) {
    // "nuit" differs in case and "Nuit " in its last space, so neither matches. Both a3 and a4 do,
    // and the earlier one in the list wins.
    albums->items = {album("a1", "nuit"), album("a2", "Nuit "), album("a3", "Nuit"),
                     album("a4", "Nuit")};
    open(track("t1", {}, 1000, QStringLiteral("Nuit")));
    openAlbum();
    EXPECT_EQ(router->location(), "/catalog/album/a3");
    EXPECT_TRUE(router->canPop());
}

// A second press while the album list comes pushes no second album page;
// once the first press is settled, back on the track the link works again.
TEST_F(TrackDetailModelTest, TheAlbumLinkPressedTwiceOpensTheAlbumOnce) {
    albums->items = {album("a1", "Nuit")};
    open(track("t1", {}, 1000, QStringLiteral("Nuit")));
    // The list stays loaded, as the catalogue page keeps it.
    const di::Subscription shown =
        container->listen(albumsProvider, [](const auto&, const auto&) {});
    const QString before = router->location();
    model->openAlbumLink();
    model->openAlbumLink();
    finishFetches();
    ASSERT_TRUE(processUntil([&] { return router->location() == "/catalog/album/a1"; }));
    // Gives a second push the time to happen. With two album pages on the stack, the single pop
    // below would land on the album and not on the track.
    QCoreApplication::processEvents();
    router->pop();
    EXPECT_EQ(router->location(), before);

    openAlbum();
    EXPECT_EQ(router->location(), "/catalog/album/a1");
    // The two presses and the later link share one fetch, because the subscription above keeps the
    // loaded list in the container.
    EXPECT_EQ(albums->fetches, 1);
}

TEST_F(TrackDetailModelTest, TheAlbumLinkDoesNothingWithoutAMatchOrWhenTheListFails) {
    albums->items = {album("a1", "Jour")};
    open(track("t1", {}, 1000, QStringLiteral("Nuit")));
    const QString before = router->location();
    openAlbum();
    EXPECT_EQ(router->location(), before);

    // This time the script holds a matching album, so the failure alone keeps the page from
    // opening. The invalidation drops the list loaded above, which makes the link fetch again.
    albums->fail = true;
    albums->items = {album("a2", "Nuit")};
    container->invalidate(albumsProvider);
    openAlbum();
    EXPECT_EQ(router->location(), before);
}

TEST_F(TrackDetailModelTest, TheAlbumLinkStopsWhenThePageIsGone) {
    albums->items = {album("a1", "Nuit")};
    open(track("t1", {}, 1000, QStringLiteral("Nuit")));
    const QString before = router->location();
    // The page goes away while the link waits for the list. The task must still run to its end,
    // since it is awaited below, but it may no longer touch the router.
    QCoro::Task<> opening = model->openAlbum();
    model.reset();
    finishFetches();
    test::await(std::move(opening));
    EXPECT_EQ(router->location(), before);
}

}  // namespace
}  // namespace vorelune
