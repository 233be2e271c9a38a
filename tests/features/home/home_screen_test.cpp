/*
 * Tests the home screen at two levels: its model alone, and the QML page drawn from that model in
 * a real window. A test scripts `tracks` and `albums` first, then starts the container, builds the
 * model on its context and calls finishFetches() so that the lists settle. From there it reads
 * what the model offers, or triggers an action and looks at the play queue, the router's location
 * or the fetch counters. The layout breakpoints are static functions of the model, so they are
 * checked without a fixture.
 */
#include <QAccessible>
#include <QColor>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "features/catalog/presentation/catalog_screens_fixture.h"
#include "features/home/presentation/home_screen_model.h"
#include "shared/views/qml_view_helpers.h"
#include "shared/views/view_url.h"

using namespace std::chrono_literals;

namespace vorelune {
namespace {

using test::processUntil;

class HomeScreenModelTest : public test::CatalogScreensFixture {
protected:
    // start() comes first because the model is built on context(). The fixture keeps ownership;
    // the reference is good until TearDown() or another open().
    HomeScreenModel& open() {
        start();
        model = std::make_unique<HomeScreenModel>(context());
        return *model;
    }
    void TearDown() override {
        // The model was built on the fixture's context, so it goes before the base class takes
        // that down.
        model.reset();
        CatalogScreensFixture::TearDown();
    }
    std::unique_ptr<HomeScreenModel> model;
};

TEST_F(HomeScreenModelTest, FeaturesTheFirstTrackAndPlaysTheWholeList) {
    tracks->items = tracksNamed({"t1", "t2", "t3"});
    HomeScreenModel& m = open();
    // No fetch has finished yet, so this is the one moment to see the loading state.
    EXPECT_EQ(m.body(), HomeScreenModel::Loading);
    finishFetches();

    ASSERT_EQ(m.body(), HomeScreenModel::Content);
    EXPECT_EQ(m.featuredTitle(), "Titre t1");
    EXPECT_EQ(m.featuredArtist(), "Artiste t1");
    ASSERT_EQ(m.recent()->count(), 3);
    EXPECT_EQ(m.recent()->tracks().first().id(), "t1");
    EXPECT_EQ(HomeScreenModel::playRowLabel(QStringLiteral("Titre t2")), "Lire Titre t2");

    m.playAt(0);  // "Écouter maintenant"
    EXPECT_TRUE(queued({"t1", "t2", "t3"}, "t1"));
}

TEST_F(HomeScreenModelTest, ShowsFiveRecentTracksButPlaysFromTheFullList) {
    tracks->items = tracksNamed({"t1", "t2", "t3", "t4", "t5", "t6", "t7"});
    HomeScreenModel& m = open();
    finishFetches();
    // Seven tracks loaded, five listed: t6 and t7 are left out here but must still turn up in the
    // queue below.
    ASSERT_EQ(m.recent()->count(), 5);
    EXPECT_EQ(m.recent()->tracks().last().id(), "t5");

    m.playAt(3);  // the fourth recent row
    EXPECT_TRUE(queued({"t1", "t2", "t3", "t4", "t5", "t6", "t7"}, "t4"));
}

TEST_F(HomeScreenModelTest, TheBodyFollowsTheTrackList) {
    // Nothing was put in `tracks`, so the fetch succeeds with no items. That gives Empty, which is
    // distinct from Failed.
    HomeScreenModel& m = open();
    EXPECT_EQ(m.body(), HomeScreenModel::Loading);
    finishFetches();
    EXPECT_EQ(m.body(), HomeScreenModel::Empty);
    EXPECT_EQ(m.emptyText(), "Aucune musique publique pour le moment.");

    tracks->fail = true;
    m.retry();
    finishFetches();
    EXPECT_EQ(m.body(), HomeScreenModel::Failed);
    EXPECT_EQ(m.errorText(), "Le catalogue est momentanément indisponible.");
    EXPECT_EQ(m.retryLabel(), "Réessayer");

    // The retry fetches the tracks only.
    tracks->fail = false;
    tracks->items = tracksNamed({"t1"});
    m.retry();
    finishFetches();
    EXPECT_EQ(m.body(), HomeScreenModel::Content);
    // Three track fetches: the one on opening, the retry that failed and the retry that worked.
    // The albums stay at their opening fetch.
    EXPECT_EQ(tracks->fetches, 3);
    EXPECT_EQ(albums->fetches, 1);
}

TEST_F(HomeScreenModelTest, ShowsAtMostEightAlbumsAndNoneWhileTheyFail) {
    tracks->items = tracksNamed({"t1"});
    HomeScreenModel& m = open();
    finishFetches();
    // The album fetch succeeded but brought nothing, which hides the section just as a failure
    // does further down.
    EXPECT_FALSE(m.hasAlbums());
    EXPECT_TRUE(m.albums().isEmpty());

    for (int i = 0; i < 20; ++i) {
        albums->items.append(album(QStringLiteral("a%1").arg(i), QStringLiteral("A%1").arg(i)));
    }
    // Filling the scripted source changes nothing by itself; the provider has to be invalidated
    // before it fetches again.
    container->invalidate(albumsProvider);
    finishFetches();
    ASSERT_TRUE(m.hasAlbums());
    ASSERT_EQ(m.albums().size(), 8);
    // The ids start at a0, so the first eight of the twenty end at a7, and index 2 below opens a2.
    EXPECT_EQ(m.albums().last().toMap().value(QStringLiteral("albumId")), "a7");

    m.openAlbumAt(2);
    EXPECT_EQ(router->location(), "/catalog/album/a2");
    EXPECT_TRUE(router->canPop());  // going back returns home

    albums->fail = true;
    container->invalidate(albumsProvider);
    finishFetches();
    // The eight albums shown before are not kept after the failed refetch. The body stays on
    // Content because it depends on the tracks.
    EXPECT_FALSE(m.hasAlbums());
    EXPECT_EQ(m.body(), HomeScreenModel::Content);
}

TEST_F(HomeScreenModelTest, PullingRefetchesBothListsAndEndsWhenBothSettled) {
    tracks->items = tracksNamed({"t1"});
    HomeScreenModel& m = open();
    finishFetches();

    tracks->fail = true;  // the server went away
    m.pull();
    EXPECT_TRUE(m.pulling());
    // Counted before finishFetches(): pull() itself starts both fetches, the second for each list
    // after the one made on opening.
    EXPECT_EQ(tracks->fetches, 2);
    EXPECT_EQ(albums->fetches, 2);
    finishFetches();
    // The end of the pull may need further turns of the event loop after the fetches. A failed
    // track fetch must end it too, or the indicator would stay.
    ASSERT_TRUE(processUntil([&] { return !m.pulling(); }));
    EXPECT_EQ(m.body(), HomeScreenModel::Failed);
}

TEST_F(HomeScreenModelTest, NavigatesFromTheHeaderAndTheQuickActions) {
    HomeScreenModel& m = open();
    const QVariantList actions = HomeScreenModel::quickActions();
    ASSERT_EQ(actions.size(), 4);
    // The order matters: the same index picks the expected row, the action in the list and the
    // argument of openQuickAction(). Accents are written 0xAARRGGBB, here fully opaque.
    const struct {
        const char* label;
        const char* icon;
        const char* route;
        QRgb accent;
    } expected[] = {{"Favoris", "heart", "/library", 0xFFA78BFA},
                    {"Albums", "album", "/catalog", 0xFF67D7F0},
                    {"Recherche", "travel_explore", "/search", 0xFF66D6A8},
                    {"Rift", "group", "/rift", 0xFFFFB85C}};
    for (int i = 0; i < 4; ++i) {
        const QVariantMap action = actions.at(i).toMap();
        EXPECT_EQ(action.value("label").toString(), expected[i].label);
        EXPECT_EQ(action.value("icon").toString(), expected[i].icon);
        EXPECT_EQ(action.value("accent").value<QColor>().rgba(), expected[i].accent);
        m.openQuickAction(i);
        EXPECT_EQ(router->location(), expected[i].route);
    }
    m.openSearch();
    EXPECT_EQ(router->location(), "/search");
    m.openProfile();
    EXPECT_EQ(router->location(), "/settings");
    m.openCatalog();
    EXPECT_EQ(router->location(), "/catalog");
    // None of these moves left a page to go back to, unlike openAlbumAt(), which stacks the album
    // on top of home.
    EXPECT_FALSE(router->canPop());
}

TEST(HomeLayoutTest, BreakpointsAndSizes) {
    // The values on both sides of a breakpoint pin it down: 900 itself already counts as wide, as
    // does 720 for the quick actions.
    EXPECT_FALSE(HomeScreenModel::sideBySide(899));
    EXPECT_TRUE(HomeScreenModel::sideBySide(900));
    EXPECT_EQ(HomeScreenModel::quickActionsPerRow(719), 2);
    EXPECT_EQ(HomeScreenModel::quickActionsPerRow(720), 4);
    // Four in a row with three gaps of 10: (720 - 30) / 4 = 172.5. Below the breakpoint two share
    // the row with one gap: (410 - 10) / 2 = 200.
    EXPECT_DOUBLE_EQ(HomeScreenModel::quickActionWidth(720), 172.5);
    EXPECT_DOUBLE_EQ(HomeScreenModel::quickActionWidth(410), 200);
    EXPECT_DOUBLE_EQ(HomeScreenModel::featuredCardHeight(1), 280);
    // Half a step above 1 adds 80. At 3 the same slope would give 600, so 440 shows the upper
    // limit, and 0.8 shows that the height never drops below 280.
    EXPECT_DOUBLE_EQ(HomeScreenModel::featuredCardHeight(1.5), 360);
    EXPECT_DOUBLE_EQ(HomeScreenModel::featuredCardHeight(3), 440);
    EXPECT_DOUBLE_EQ(HomeScreenModel::featuredCardHeight(0.8), 280);
}

// The home page in a window of its own.
class HomeScreenViewTest : public test::CatalogScreensFixture {
protected:
    void SetUp() override {
        CatalogScreensFixture::SetUp();
        // Switched on before any page is created, so the items are built with accessibility
        // active.
        QAccessible::setActive(true);
        test::prepareEngine(engine);
    }
    void TearDown() override {
        // The page uses the model, so it is released before the model is reset. The check covers a
        // test that has no page left or never made one.
        if (view) {
            test::releaseView(view, window);
        }
        model.reset();
        CatalogScreensFixture::TearDown();
    }

    // Needs `model` to be set already. On return the page is laid out at the given size and can be
    // measured.
    void show(int width, int height = 900) {
        window.resize(width, height);
        QQmlComponent component(&engine, viewUrl(QStringLiteral("HomeScreen")));
        // Initial properties are set before the page completes, so its bindings start out with a
        // model and a router. `parent` places it in the window's scene, while `view` owns it.
        view.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{QStringLiteral("model"), QVariant::fromValue(model.get())},
             {QStringLiteral("router"), QVariant::fromValue(router.get())},
             {QStringLiteral("parent"), QVariant::fromValue(window.contentItem())}})));
        ASSERT_TRUE(view) << component.errorString().toStdString();
        view->setSize(QSizeF(width, height));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The new size reaches the page through events. Measuring earlier could read a layout made
        // for another width.
        ASSERT_TRUE(
            processUntil([&] { return view->property("windowWidth").toInt() == width; }, 2s));
        // Grabbing renders a frame, which carries out pending layout work before the test reads
        // positions.
        window.grabWindow();
    }
    QQuickItem* item(const QString& objectName) const {
        return test::findItem(view.get(), objectName);
    }
    // Gives the first match, or null when there is none, so the tests also use it to ask whether
    // something is there.
    QQuickItem* named(const QString& name) const {
        const QList<QQuickItem*> found = test::itemsNamed(view.get(), name);
        return found.isEmpty() ? nullptr : found.first();
    }

    // Members are destroyed in reverse order, so the view and the model go before the window and
    // the engine.
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<HomeScreenModel> model;
    std::unique_ptr<QQuickItem> view;
};

TEST_F(HomeScreenViewTest, FeaturedAboveRecentBelow900AndBesideThemFrom900) {
    tracks->items = tracksNamed({"t1", "t2", "t3", "t4"});
    for (int i = 0; i < 20; ++i) {
        albums->items.append(album(QStringLiteral("a%1").arg(i), QStringLiteral("A%1").arg(i)));
    }
    start();
    model = std::make_unique<HomeScreenModel>(context());
    finishFetches();

    // The page settles in one pass: no layout takes its own width back.
    test::CapturedWarnings warnings;
    // One pixel below the breakpoint and the breakpoint itself, both with the same loaded model.
    for (const int width : {899, 900}) {
        SCOPED_TRACE(width);
        show(width);
        QQuickItem* featured = item(QStringLiteral("featuredCard"));
        QQuickItem* recent = item(QStringLiteral("recentTracks"));
        ASSERT_TRUE(featured && recent);
        ASSERT_TRUE(featured->isVisible() && recent->isVisible());
        if (width < 900) {
            EXPECT_GE(recent->y(), featured->y() + featured->height());
            EXPECT_EQ(recent->x(), featured->x());
            EXPECT_EQ(recent->width(), featured->width());
        } else {
            EXPECT_EQ(recent->y(), featured->y());
            // The tolerances here and below leave room for rounding to whole pixels. The widths
            // share the row 6 to 5, for example 480 beside 400.
            EXPECT_NEAR(recent->x() - (featured->x() + featured->width()), 20, 1.5);
            EXPECT_NEAR(featured->width() / recent->width(), 6.0 / 5.0, 0.02);
        }
        EXPECT_TRUE(named(QStringLiteral("Écouter maintenant")));
        EXPECT_TRUE(named(QStringLiteral("Lire Titre t4")));
        EXPECT_TRUE(named(QStringLiteral("Albums à découvrir")));
        QQuickItem* strip = item(QStringLiteral("albumStrip"));
        ASSERT_TRUE(strip);
        EXPECT_EQ(strip->property("count").toInt(), 8);
        // The next width gets a newly created page instead of a resized one.
        test::releaseView(view, window);
    }
    // Capturing began before the first page was created, so a binding loop reported at either
    // width would show up here.
    EXPECT_TRUE(warnings.messages.isEmpty()) << warnings.text().toStdString();
}

TEST_F(HomeScreenViewTest, AFailedCatalogueShowsItsMessageAndARetry) {
    tracks->fail = true;
    start();
    model = std::make_unique<HomeScreenModel>(context());
    finishFetches();
    show(800);
    EXPECT_TRUE(named(QStringLiteral("Le catalogue est momentanément indisponible.")));
    // The albums did not fail here; there are none, so their heading is absent.
    EXPECT_FALSE(named(QStringLiteral("Albums à découvrir")));
    QQuickItem* retry = named(QStringLiteral("Réessayer"));
    ASSERT_TRUE(retry);
    // mouseClick() takes window coordinates, so the button's centre is mapped out of its own
    // coordinate system first.
    const QPointF centre = retry->mapToScene(QPointF(retry->width() / 2, retry->height() / 2));
    QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
    // The first fetch came from opening the screen, the second from the click.
    EXPECT_EQ(tracks->fetches, 2);
}

}  // namespace
}  // namespace vorelune
