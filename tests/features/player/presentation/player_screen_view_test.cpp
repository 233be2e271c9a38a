/*
 * Loads the real full player page into a window and checks what it shows and how it reacts to
 * clicks. A test usually fills the queue, calls show() for a given size, then looks items up by
 * accessible name or by object name. Clicks go through the window as mouse events, and their
 * effect is read from the handler, the router or the Cast route. The model and the page are made
 * by the first show() and reused by later ones, so one test can take the same page through several
 * sizes.
 */
#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "features/player/presentation/full_player_model.h"
#include "player_screen_fixture.h"
#include "shared/views/qml_view_helpers.h"
#include "shared/views/view_url.h"

using namespace std::chrono_literals;

namespace vorelune {
namespace {

using test::processUntil;

// The full player page in a window of its own (the page fills the window),
// found by the accessible names a listener would use.
class PlayerScreenViewTest : public test::PlayerScreenFixture {
protected:
    void SetUp() override {
        // The fixture's part comes first: it fills the container and the router that context() and
        // the page depend on.
        PlayerScreenFixture::SetUp();
        QAccessible::setActive(true);
        test::prepareEngine(engine);
    }

    // The page goes first because it holds a plain pointer to the model, then the model, which was
    // built on the fixture's container. A test that never got as far as creating the page has no
    // view to release.
    void TearDown() override {
        if (view) {
            test::releaseView(view, window);
        }
        model.reset();
        PlayerScreenFixture::TearDown();
    }

    // Can be called again with another size: the page is created once and only resized afterwards.
    // It returns void because the ASSERT macros need that.
    void show(int width, int height) {
        window.resize(width, height);
        if (!view) {
            model = std::make_unique<FullPlayerModel>(context());
            QQmlComponent component(&engine, viewUrl(QStringLiteral("FullPlayerScreen")));
            // Initial properties are set before the page's bindings first run, so none of them
            // sees a missing model. The parent puts the page into the window's scene, while
            // ownership stays with the unique_ptr. If creation fails, the result is null and the
            // assertion below prints the QML errors.
            view.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
                {{QStringLiteral("model"), QVariant::fromValue(model.get())},
                 {QStringLiteral("router"), QVariant::fromValue(router.get())},
                 {QStringLiteral("parent"), QVariant::fromValue(window.contentItem())}})));
            ASSERT_TRUE(view) << component.errorString().toStdString();
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        }
        // Nothing here anchors the page to the window, so its size is set by hand on every call.
        view->setSize(QSizeF(width, height));
        // The page reads the window's size once the platform has confirmed it.
        ASSERT_TRUE(processUntil(
            [&] {
                return view->property("windowWidth").toInt() == width &&
                       view->property("windowHeight").toInt() == height;
            },
            2s));
        // Lays out and draws once.
        window.grabWindow();
    }

    // Several items can share a name, such as a playing title and its queue rows; the first one
    // found is returned. Null means there is none, so the result also serves as a presence check.
    QQuickItem* control(const QString& name) const {
        const QList<QQuickItem*> found = test::itemsNamed(view.get(), name);
        return found.isEmpty() ? nullptr : found.first();
    }
    QQuickItem* item(const QString& objectName) const {
        return test::findItem(view.get(), objectName);
    }
    // False both for an item that does not exist and for one that is hidden, itself or through a
    // parent.
    bool shown(const QString& objectName) const {
        QQuickItem* found = item(objectName);
        return found && found->isVisible();
    }

    // The target must not be null. The event goes to the window at the item's centre, so an item
    // lying on top would receive it instead.
    void click(QQuickItem* target) {
        const QPointF centre =
            target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
    }

    // Hides the fixture's member of the same name: in this class and its tests, engine is the QML
    // engine, not the fake audio one. It is declared before the window, the model and the view,
    // and so is destroyed after them.
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<FullPlayerModel> model;
    std::unique_ptr<QQuickItem> view;
};

TEST_F(PlayerScreenViewTest, NothingPlayingShowsTheInvitationToExplore) {
    show(1000, 800);
    for (const char* text : {"Lecteur", "Rien en lecture", "Choisis un titre pour commencer.",
                             "Explorer la musique"}) {
        EXPECT_TRUE(control(QString::fromUtf8(text))) << text;
    }
    for (const char* absent : {"Réduire le lecteur", "Paroles", "Diffuser sur un appareil"}) {
        EXPECT_FALSE(control(QString::fromUtf8(absent))) << absent;
    }
    click(control(QStringLiteral("Explorer la musique")));
    EXPECT_EQ(router->location(), QStringLiteral("/catalog"));

    // Something starts: the page follows, lyrics panel included.
    playQueue({mediaItem("a")});
    EXPECT_FALSE(control(QStringLiteral("Rien en lecture")));
    EXPECT_TRUE(control(QStringLiteral("Titre a")));
    // The panel is the object made by the loader, read through its item property. It must hold the
    // very lyrics object of the model, not a second one.
    QObject* lyrics = item(QStringLiteral("lyricsLoader"))->property("item").value<QObject*>();
    ASSERT_TRUE(lyrics);
    EXPECT_EQ(lyrics->property("model").value<QObject*>(), model->lyrics());
}

TEST_F(PlayerScreenViewTest, TheLyricsButtonShowsWheneverTheSidePanelDoesNot) {
    playQueue({mediaItem("a", 3min), mediaItem("b", 2min)});
    struct Case {
        int width;
        bool lyricsButton;
        bool sidePanel;
    };
    const Case cases[] = {
        {859, true, false},
        {860, true, false},  // the body is 820 wide: one column, so the lyrics button
        {899, true, false},
        {900, false, true},  // body of 860
        {1300, false, true},
    };
    // The same page goes through all the widths, so the step from 899 to 900 also checks that an
    // open page changes its layout.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        show(c.width, 900);
        EXPECT_EQ(static_cast<bool>(control(QStringLiteral("Paroles"))) &&
                      shown(QStringLiteral("lyricsButton")),
                  c.lyricsButton);
        EXPECT_EQ(shown(QStringLiteral("playerSidePanel")), c.sidePanel);
        EXPECT_TRUE(shown(QStringLiteral("nowPlayingPanel")));
        if (c.sidePanel) {
            QQuickItem* panel = item(QStringLiteral("nowPlayingPanel"));
            QQuickItem* side = item(QStringLiteral("playerSidePanel"));
            // The body loses a 20 px margin on each side, and the columns share what is left after
            // a 16 px gap, three fifths to two. At 900 the body is 860, so 844 is split into 506.4
            // and 337.6. The tolerance of one pixel leaves room for rounding.
            const double body = c.width - 40;
            EXPECT_NEAR(panel->width(), (body - 16) * 3 / 5, 1);
            EXPECT_NEAR(side->width(), (body - 16) * 2 / 5, 1);
            EXPECT_NEAR(panel->mapToScene({0, 0}).x(), 20, 0.5);
            EXPECT_NEAR(side->mapToScene({0, 0}).x() - 16, panel->width() + 20, 1);
        }
    }
}

TEST_F(PlayerScreenViewTest, CoverSideFollowsTheWindow) {
    playQueue({mediaItem("a")});
    // The rule is fed the window's size, not the body's: 300 × 1000 gives 300 - 64 = 236, where a
    // body 40 px narrower would give 196. At 1000 × 400 the height gives 152, raised to the floor
    // of 160.
    const struct {
        int width, height;
        double side;
    } cases[] = {
        {1300, 900, 320}, {700, 600, 228}, {400, 1000, 320}, {300, 1000, 236}, {1000, 400, 160}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        show(c.width, c.height);
        QQuickItem* cover = item(QStringLiteral("playerCover"));
        ASSERT_TRUE(cover);
        EXPECT_DOUBLE_EQ(cover->width(), c.side);
        EXPECT_DOUBLE_EQ(cover->height(), c.side);
        EXPECT_EQ(cover->property("radius").toDouble(), 16);
    }
}

TEST_F(PlayerScreenViewTest, ControlsAreNamedAndActThroughTheModel) {
    playQueue({mediaItem("a", 3min), mediaItem("b", 80min), mediaItem("a", 3min)});
    show(1300, 900);
    for (const char* name :
         {"Réduire le lecteur", "Diffuser sur un appareil", "Activer la lecture aléatoire",
          "Titre précédent", "Mettre en pause", "Titre suivant", "Activer la répétition",
          "Position de lecture", "À suivre", "Paroles", "Titre a", "Artiste a", "0:00", "3:00"}) {
        EXPECT_TRUE(control(QString::fromUtf8(name))) << name;
    }
    // The queue: the equaliser on both rows of "a", the duration on "b".
    QList<QQuickItem*> equalisers;
    // Only visible equalisers are counted, so one that exists but is hidden on another row does
    // not matter.
    test::collectItems(
        view.get(),
        [](QQuickItem* i) {
            return i->objectName() == QLatin1String("queueNowPlaying") && i->isVisible();
        },
        equalisers);
    EXPECT_EQ(equalisers.size(), 2);
    // Queue rows do not switch to hours, so 80 minutes reads 80:00.
    EXPECT_TRUE(control(QStringLiteral("80:00")));

    // Play/pause swaps its icon with a short scale animation.
    QQuickItem* playPause = item(QStringLiteral("playPauseButton"));
    click(control(QStringLiteral("Mettre en pause")));
    // The button's accessible name changes with the state, so finding the new name shows that the
    // page has followed the click.
    ASSERT_TRUE(processUntil([&] { return control(QStringLiteral("Lire")); }, 5s));
    EXPECT_FALSE(handler->playbackState().playing);
    QQuickItem* glyph = test::findItem(playPause, QStringLiteral("playPauseIcon"));
    ASSERT_TRUE(glyph);
    // Read straight after the swap, while the animation is still under way. A wait placed before
    // this line could let the scale get back to 1 and fail the check.
    EXPECT_LT(glyph->scale(), 1);
    EXPECT_TRUE(processUntil([&] { return glyph->scale() == 1; }, 2s));

    click(control(QStringLiteral("Activer la répétition")));
    ASSERT_TRUE(
        processUntil([&] { return handler->playbackState().repeatMode == RepeatMode::all; }, 5s));
    EXPECT_TRUE(control(QStringLiteral("Changer le mode de répétition")));

    click(control(QStringLiteral("Réduire le lecteur")));
    EXPECT_EQ(router->location(), QStringLiteral("/home"));
}

TEST_F(PlayerScreenViewTest, CastButtonShowsOnlyWhereCastingIsOfferedAndFollowsTheCast) {
    playQueue({mediaItem("a", 3min)});
    // Set before show(), because that is where the model is built.
    cast->availableNow = false;
    show(1300, 900);
    EXPECT_FALSE(shown(QStringLiteral("castButton")));

    cast->availableNow = true;
    cast->publish({.casting = true, .connected = true, .deviceName = QStringLiteral("Salon")});
    QQuickItem* button = control(QStringLiteral("Cast vers Salon"));
    ASSERT_TRUE(button);
    EXPECT_TRUE(control(QStringLiteral("Diffusion sur Salon")));
    // Shuffle and repeat belong to the local player, so their buttons stay on the page but are
    // disabled during a cast.
    EXPECT_FALSE(item(QStringLiteral("shuffleButton"))->isEnabled());
    EXPECT_FALSE(item(QStringLiteral("repeatButton"))->isEnabled());
    click(button);
    // The list is exact: one click sends one command, and nothing else has reached the route.
    EXPECT_EQ(cast->calls, QStringList{QStringLiteral("sheet")});
}

}  // namespace
}  // namespace vorelune
