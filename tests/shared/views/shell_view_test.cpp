/*
 * Draws the router's pages in a real window and checks the frame around them: the navigation that
 * suits the window size, the lit destination, keyboard use, the page background and the mini
 * player. The base fixture builds a container with replaced providers, reads the router from it
 * and hands both to a RouterView; its show method then moves the router, sizes the window and
 * waits for the page transitions before grabbing a frame. The derived fixture also replaces the
 * audio handler, so that a queue can play over a fake engine.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QQmlComponent>
#include <QTest>

#include "app_screens.h"
#include "core/audio/audio_handler_provider.h"
#include "core/audio/vorelune_audio_handler.h"
#include "core/di/container.h"
#include "core/navigation/app_router_provider.h"
#include "core/settings/settings_repository_provider.h"
#include "core/utils/clock.h"
#include "core/utils/random.h"
#include "features/bootstrap/providers/bootstrap_provider.h"
#include "qml_view_helpers.h"
#include "shared/views/app_shell.h"
#include "shared/views/router_view.h"
#include "shared/views/view_url.h"
#include "support/async.h"
#include "support/fake_audio_engine.h"
#include "support/fake_preferences_store.h"
#include "support/screen_overrides.h"

namespace vorelune {
namespace {

using test::findItem;
using namespace std::chrono_literals;

class ShellViewTest : public ::testing::Test {
protected:
    // The order matters: the store is seeded first, the overrides are complete before they are
    // moved into the container, and the router and the RouterView come from that container.
    void SetUp() override {
        store.seed(QStringLiteral("auth_token"), QStringLiteral("token"));
        settings = std::make_shared<SettingsRepository>(store, clock);
        std::vector<di::Override> overrides = test::screenOverrides(settings);
        // Called from SetUp and not from the constructor, so the version of a derived fixture runs
        // and can fill that fixture's own members.
        addOverrides(overrides);
        container = std::make_unique<di::Container>(std::move(overrides));
        router = container->read(appRouterProvider);
        routerView = std::make_unique<RouterView>(*container, router, appScreens());
        test::prepareEngine(engine);
    }

    // The view goes first, while the window and the models behind it are alive. The RouterView is
    // dropped next, before the router and container it was built with.
    void TearDown() override {
        if (view) {
            test::releaseView(view, window);
        }
        routerView.reset();
    }

    // Shows the router's pages in a window of that size, at `location`.
    void show(int width, int height, const QString& location) {
        // The router moves before the view is made, so the first page drawn is already the wanted
        // one. Later calls keep the view and only resize it.
        router->go(location);
        if (!view) {
            view = test::showPages(engine, window, *routerView, QSizeF(width, height));
            ASSERT_TRUE(view);
        }
        window.resize(width, height);
        view->setSize(QSizeF(width, height));
        // Let the page transitions end, then lay out and draw once.
        ASSERT_TRUE(test::processUntil([&] { return settled(); }, 5s));
        // Grabbing renders synchronously, and the image is kept for tests that sample its pixels.
        frame = window.grabWindow();
    }

    // One page per navigator, in place.
    bool settled() {
        // Both stacks have to be at rest. A page that is still leaving makes a count too high, and
        // one that is entering is not yet Active.
        PageStackModel* top = routerView->pages();
        const auto& entry = router->stack().front();
        if (top->count() != 1 || top->phase(entry.page.key) != PageStackModel::Active) {
            return false;
        }
        // A page with no shell around it has no inner stack to wait for.
        if (!entry.shell) {
            return true;
        }
        // The cast gives null if the page has no shell model, which counts as not settled.
        auto* shell = qobject_cast<AppShell*>(top->viewModel(entry.page.key));
        return shell && shell->pages()->count() == static_cast<int>(entry.shellPages.size()) &&
               shell->pages()->phase(entry.shellPages.back().key) == PageStackModel::Active;
    }

    // More providers replaced for a fixture of its own.
    virtual void addOverrides(std::vector<di::Override>&) {}

    // Gives null when no item has that name, so tests assert the result before they use it.
    QQuickItem* item(const QString& name) { return findItem(view.get(), name); }

    // The destination lit in the visible navigation.
    QString selectedDestination() {
        // Only one of the two navigations is read. Both exist in the view, and the hidden one is
        // passed over in favour of the one on screen.
        QQuickItem* nav = item(QStringLiteral("desktopNavigation"));
        if (!nav || !nav->isVisible()) {
            nav = item(QStringLiteral("bottomNavigation"));
        }
        QList<QQuickItem*> lit;
        test::collectItems(
            nav,
            [](QQuickItem* i) {
                return i->objectName().startsWith(QLatin1String("destination:")) &&
                       i->property("selected").toBool();
            },
            lit);
        // The labels are joined, so two lit destinations would give "Accueil,Rift" and none an
        // empty string. Comparing with a single label thus also proves that exactly one is lit.
        QStringList labels;
        for (QQuickItem* i : lit) {
            labels.append(i->property("label").toString());
        }
        return labels.join(QLatin1Char(','));
    }

    // Members are destroyed in reverse order: the view before the window and the engine, the
    // RouterView before the container, and the store and clock that the settings were built from
    // last.
    test::FakePreferencesStore store;
    VirtualClock clock;
    std::shared_ptr<SettingsRepository> settings;
    std::unique_ptr<di::Container> container;
    std::shared_ptr<AppRouter> router;
    std::unique_ptr<RouterView> routerView;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> view;
    QImage frame;
};

TEST_F(ShellViewTest, NavigationFollowsTheWindowSize) {
    struct Case {
        int width;
        int height;
        bool rail;
        // Compared only when the rail is expected; the cases without one leave it at 0.
        int railWidth;
        bool extended;
    };
    const Case cases[] = {
        {1000, 700, true, 88, false},  // landscape: compact rail, no name
        {1080, 800, true, 216, true},  // extended rail with name and footer
        {700, 500, false, 0, false},   // too narrow: bottom bar
        {800, 1000, false, 0, false},  // portrait: bottom bar
        {1300, 900, true, 216, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        show(c.width, c.height, QStringLiteral("/home"));
        QQuickItem* rail = item(QStringLiteral("desktopNavigation"));
        QQuickItem* bar = item(QStringLiteral("bottomNavigation"));
        ASSERT_TRUE(rail && bar);
        EXPECT_EQ(rail->isVisible(), c.rail);
        // Exactly one of the two navigations may be visible at any size.
        EXPECT_EQ(bar->isVisible(), !c.rail);
        if (c.rail) {
            EXPECT_EQ(rail->width(), c.railWidth);
            EXPECT_EQ(item(QStringLiteral("railName"))->isVisible(), c.extended);
            EXPECT_EQ(item(QStringLiteral("railFooter"))->isVisible(), c.extended);
            EXPECT_TRUE(item(QStringLiteral("railLogo"))->isVisible());
        } else {
            EXPECT_EQ(bar->height(), 72);
            // The bar's lower edge meets the window's: in a window 500 high, a bar of 72 starts at
            // 428.
            EXPECT_EQ(bar->y() + bar->height(), c.height);
        }
        EXPECT_EQ(selectedDestination(), QStringLiteral("Accueil"));
    }
}

TEST_F(ShellViewTest, SelectedDestinationAndMiniPlayerPlaceFollowTheLocation) {
    const struct {
        const char* location;
        const char* selected;
        bool miniPlayer;
    } cases[] = {
        {"/player", "Lecteur", false}, {"/library/playlist/42", "Explorer", true},
        {"/search", "Explorer", true}, {"/rift", "Rift", true},
        {"/settings", "Profil", true},
    };
    // At a height of 900 the first width gives the rail and the second the bottom bar, so both
    // navigations go through every location.
    for (int width : {1300, 700}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << width << " " << c.location);
            show(width, 900, QString::fromLatin1(c.location));
            EXPECT_EQ(selectedDestination(), QString::fromUtf8(c.selected));
            // This is the slot that holds the bar, not the bar itself, whose own visibility also
            // depends on something playing.
            EXPECT_EQ(item(QStringLiteral("miniPlayerSlot"))->isVisible(), c.miniPlayer);
        }
    }
}

TEST_F(ShellViewTest, DestinationsAreTabsReachedAndChosenWithTheKeyboard) {
    show(1300, 900, QStringLiteral("/home"));
    QQuickItem* home = item(QStringLiteral("destination:Accueil"));
    ASSERT_TRUE(home);
    // Activation can be asynchronous, and key presses go to the focused item, so the test waits
    // until the first destination really has active focus before it sends Tab.
    window.requestActivate();
    home->forceActiveFocus();
    ASSERT_TRUE(test::processUntil([&] { return home->hasActiveFocus(); }, 2s));
    QTest::keyClick(&window, Qt::Key_Tab);
    QQuickItem* focused = window.activeFocusItem();
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->objectName(), QStringLiteral("destination:Explorer"));
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_EQ(router->location(), QStringLiteral("/catalog"));
    // Focus stayed on the destination that Space chose, so one more Tab reaches the next one, and
    // Return chooses it just as Space did.
    QTest::keyClick(&window, Qt::Key_Tab);
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_EQ(router->location(), QStringLiteral("/player"));
}

TEST_F(ShellViewTest, RiftPageAndRadialBackground) {
    show(1300, 900, QStringLiteral("/rift"));
    QStringList texts;
    QList<QQuickItem*> items;
    // Any visible item with a text property counts, whatever its type; isValid tells a missing
    // property from an empty text.
    test::collectItems(
        view.get(), [](QQuickItem* i) { return i->isVisible() && i->property("text").isValid(); },
        items);
    for (QQuickItem* i : items) {
        texts.append(i->property("text").toString());
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Rift")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Aucune session")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Rejoindre une session")));
    QQuickItem* icon = item(QStringLiteral("riftIcon"));
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width(), 58);

    // Dark gradient: its inner colour near the top right of the page area,
    // its outer colour in the bottom left corner.
    const int left = 216;
    // The page begins where the extended rail ends, which leaves 1300 - 216 = 1084 pixels. The
    // samples below are then at x 216 + 813 = 1029, y 67, and at x 218, y 897.
    const int pageWidth = 1300 - left;
    const QColor centre = frame.pixelColor(left + pageWidth * 3 / 4, 900 * 75 / 1000);
    const QColor corner = frame.pixelColor(left + 2, 900 - 3);
    // Near the centre the gradient is already moving away from its inner colour, hence the
    // tolerance of 3. The corner has to hold the outer colour exactly.
    EXPECT_NEAR(centre.red(), 0x12, 3);
    EXPECT_NEAR(centre.blue(), 0x38, 3);
    EXPECT_EQ(corner.rgb(), QColor(0x07, 0x10, 0x1E).rgb());
}

// With a development server the window lays the "DEV" ribbon over its
// top-start corner; the rail's logo sits clear of the ribbon's band.
TEST_F(ShellViewTest, TheRailLogoIsClearOfTheDevRibbon) {
    // Stored before show makes the view, so that the very first layout can take it into account.
    store.seed(QStringLiteral("server_url"), QStringLiteral("http://127.0.0.1:8750"));
    show(1200, 800, QStringLiteral("/settings"));
    QQuickItem* logo = item(QStringLiteral("railLogo"));
    ASSERT_TRUE(logo && logo->isVisible());

    // The fixture draws only the page stack, not the app's root view, so the test makes a ribbon
    // itself and parents it to the window's content.
    QQmlComponent component(&engine);
    component.setData("import Vorelune\nDevRibbon { color: \"orange\" }",
                      QUrl(QStringLiteral("qrc:/test/Ribbon.qml")));
    std::unique_ptr<QQuickItem> ribbon(
        qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{QStringLiteral("parent"), QVariant::fromValue(window.contentItem())}})));
    ASSERT_TRUE(ribbon) << component.errorString().toStdString();
    // The first child stands for the band. Asking value for index 0 gives null when there are no
    // children, which the assertion then reports.
    QQuickItem* band = ribbon->childItems().value(0);
    ASSERT_TRUE(band);
    for (const QPointF corner :
         {QPointF(0, 0), QPointF(logo->width(), 0), QPointF(0, logo->height()),
          QPointF(logo->width() / 2, logo->height() / 2)}) {
        // Each point goes from the logo to the scene and from there into the band's own
        // coordinates, so a rotated band is tested by its real outline and not by its bounding
        // box.
        EXPECT_FALSE(band->contains(band->mapFromScene(logo->mapToScene(corner))))
            << corner.x() << "," << corner.y();
    }
    // It moved down for it.
    EXPECT_GT(logo->mapToScene(QPointF(0, 0)).y(), 40);
}

TEST_F(ShellViewTest, UnknownLocationShowsTheRouterErrorPage) {
    show(1300, 900, QStringLiteral("/nowhere"));
    QList<QQuickItem*> texts;
    test::collectItems(
        view.get(),
        [](QQuickItem* i) {
            return i->isVisible() &&
                   i->property("text").toString().contains(QLatin1String("/nowhere"));
        },
        texts);
    // Exactly one visible text may name the location.
    EXPECT_EQ(texts.size(), 1);
    // The lookup gives null here: the error page takes the place of the shell and is not drawn
    // inside it.
    EXPECT_FALSE(item(QStringLiteral("appShell")));
}

// The shell with an audio handler over a fake engine, so that something can
// play under the pages.
class ShellMiniPlayerTest : public ShellViewTest {
protected:
    void addOverrides(std::vector<di::Override>& overrides) override {
        // Runs within the base SetUp, before the container exists, because the handler has to be
        // among the overrides by then.
        std::tie(engine, handler) =
            test::handlerOverFakeEngine(std::make_shared<VirtualClock>(), 1);
        overrides.push_back(di::overrideWithValue(audioHandlerProvider, handler));
    }

    // Queues two tracks, starts at index 0 and waits for both calls, so there is a current track
    // once it returns. Only the first track has an artist.
    void play() {
        const QList<MediaItem> items{
            MediaItem{.id = "a", .title = "Première", .artist = "Quelqu’un"},
            MediaItem{.id = "b", .title = "Seconde"}};
        test::await(handler->loadQueue(items, {"http://s/a", "http://s/b"}, {}, 0));
        test::await(handler->play());
    }

    QQuickItem* bar() { return item(QStringLiteral("miniPlayerBar")); }
    QQuickItem* slot() { return item(QStringLiteral("miniPlayerSlot")); }

    // Sends a real mouse click to the middle of the item in window coordinates, so it lands on
    // whatever is topmost there; an item covered by another would not receive it.
    void click(QQuickItem* target) {
        const QPointF centre =
            target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
    }

    // Shares its name with the base fixture's QML engine. In this class and its tests the name
    // means the fake audio engine, while the base methods go on using their own.
    test::FakeAudioEngine* engine = nullptr;
    std::shared_ptr<VoreluneAudioHandler> handler;
};

TEST_F(ShellMiniPlayerTest, NothingPlayingTakesNoRoom) {
    show(1300, 900, QStringLiteral("/home"));
    ASSERT_TRUE(bar() && slot());
    EXPECT_FALSE(bar()->isVisible());
    // The bar's item exists even with nothing to play; it is hidden and its slot shrinks to no
    // height, which leaves the room to the page.
    EXPECT_EQ(slot()->height(), 0);
}

TEST_F(ShellMiniPlayerTest, ShowsUnderEveryShellPageButThePlayer) {
    play();
    // Widths 1099 and 1100 sit on either side of a limit: the bar is 64 high below 1100 and 72
    // from there on. The height of 0 for the player is not compared, since the wait skips the
    // height when no bar is expected.
    const struct {
        int width;
        const char* location;
        bool shown;
        int height;
    } cases[] = {
        {1300, "/home", true, 72},     {1099, "/catalog", true, 64},
        {1100, "/settings", true, 72}, {700, "/library/playlist/4", true, 64},
        {1300, "/player", false, 0},   {1300, "/rift", true, 72},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " " << c.location);
        show(c.width, 900, QString::fromLatin1(c.location));
        // The show method waits only for page transitions, and the bar may settle a little later,
        // so its visibility and height are polled together.
        ASSERT_TRUE(test::processUntil(
            [&] {
                // A hidden slot is left out of the layout.
                return bar() && bar()->isVisible() == c.shown && slot()->isVisible() == c.shown &&
                       (!c.shown || slot()->height() == c.height);
            },
            2s))
            << "bar height " << (bar() ? bar()->height() : -1) << ", slot " << slot()->height();
        // Under the page, above the bottom bar if there is one.
        if (c.shown) {
            // This is the window's content item, so both edges are measured in the same
            // coordinates.
            QQuickItem* pages = bar()->window()->contentItem();
            const QPointF bottom = bar()->mapToItem(pages, QPointF(0, bar()->height()));
            QQuickItem* bottomBar = item(QStringLiteral("bottomNavigation"));
            // With no bottom bar the limit is the window's lower edge at 900, the height given to
            // show. With one it is the top of that bar, which is 828 when the bar is 72 high.
            const double limit =
                bottomBar->isVisible() ? bottomBar->mapToItem(pages, {0, 0}).y() : 900.0;
            EXPECT_NEAR(bottom.y(), limit, 0.5);
        }
    }
}

TEST_F(ShellMiniPlayerTest, ButtonsControlPlaybackAndTheBarOpensThePlayer) {
    play();
    show(1300, 900, QStringLiteral("/home"));
    // Needed before the lookups by accessible name below.
    QAccessible::setActive(true);
    QQuickItem* title = item(QStringLiteral("miniPlayerTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("Première"));
    EXPECT_EQ(item(QStringLiteral("miniPlayerSubtitle"))->property("text").toString(),
              QStringLiteral("Quelqu’un"));
    // Each name has to match exactly one visible item in the bar: the three buttons, and one item
    // named after the track.
    for (const char* name : {"Titre précédent", "Mettre en pause", "Titre suivant", "Première"}) {
        EXPECT_EQ(test::itemsNamed(bar(), QString::fromUtf8(name)).size(), 1) << name;
    }

    click(test::itemsNamed(bar(), QStringLiteral("Mettre en pause")).first());
    // The handler is polled first and the button's new name second, because the view follows the
    // playback state and may catch up a moment later.
    ASSERT_TRUE(test::processUntil([&] { return !handler->playbackState().playing; }, 5s));
    ASSERT_TRUE(test::processUntil(
        [&] { return test::itemsNamed(bar(), QStringLiteral("Lire")).size() == 1; }, 5s));
    // Playback is paused at this point, and skipping still has to change the title shown.
    click(test::itemsNamed(bar(), QStringLiteral("Titre suivant")).first());
    ASSERT_TRUE(test::processUntil(
        [&] { return title->property("text").toString() == QStringLiteral("Seconde"); }, 5s));
    // The clicks on the buttons did not reach the bar behind them, which would have opened the
    // player.
    EXPECT_EQ(router->location(), QStringLiteral("/home"));

    // Anywhere else on the bar: the full player, where the bar goes away.
    click(title);
    EXPECT_EQ(router->location(), QStringLiteral("/player"));
    ASSERT_TRUE(test::processUntil([&] { return !slot()->isVisible(); }, 2s));
}

}  // namespace
}  // namespace vorelune
