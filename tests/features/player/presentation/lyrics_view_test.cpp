/*
 * Runs the lyrics QML in real windows and checks what ends up on screen: scrolling, highlight, an
 * error with its retry, and the dialog around the lyrics. The first fixture loads the view alone
 * into a small window; the second goes through showLyricsDialog(), once against the dialog host by
 * itself and once under the app's root view. Loading, restyling and scrolling take time, so the
 * tests poll for a state before they check its details. Views have to be gone before the model and
 * container they are built on.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QFont>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <cmath>

#include "app.h"
#include "app_screens.h"
#include "features/player/presentation/lyrics_dialog.h"
#include "lyrics_test_fixture.h"
#include "shared/theme/theme_state.h"
#include "shared/views/dialog_host.h"
#include "shared/views/qml_view_helpers.h"
#include "shared/views/view_url.h"
#include "support/screen_overrides.h"

namespace vorelune::test {
namespace {

using namespace std::chrono_literals;

// The real views in an offscreen window, found by object and accessible names.
class LyricsViewTest : public LyricsFixture {
protected:
    // Here engine is the QML engine declared below, which hides the audio engine of the same name
    // in the base class; playAt() still reaches the audio one. Accessibility is switched on
    // because items are found by their accessible names.
    void SetUp() override {
        LyricsFixture::SetUp();
        QAccessible::setActive(true);
        prepareEngine(engine);
        window.resize(400, 300);
    }
    // The view is bound to the model, so it is released before the base class destroys the model.
    // It is null if show() did not get as far as creating it.
    void TearDown() override {
        if (view) {
            releaseView(view, window);
        }
        LyricsFixture::TearDown();
    }

    // Unlike open(), this does not wait for the lyrics: the view is up while they load, and the
    // tests wait for the items they need. The model and the visual parent go in as initial
    // properties, so they are set before the creation of the view completes. If creation fails,
    // the view is null and the component's error text is printed.
    void show(const QString& trackId) {
        model = std::make_unique<LyricsViewModel>(*container, trackId);
        QQmlComponent component(&engine, viewUrl(QStringLiteral("LyricsView")));
        view.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{QStringLiteral("model"), QVariant::fromValue(model.get())},
             {QStringLiteral("parent"), QVariant::fromValue(window.contentItem())}})));
        ASSERT_TRUE(view) << component.errorString().toStdString();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // The condition stores each lookup in found, so the last one is what the caller gets: the
    // item, or null after a timeout.
    QQuickItem* waitForItem(const QString& name) {
        QQuickItem* found = nullptr;
        processUntil([&] { return (found = findItem(view.get(), name)) != nullptr; });
        return found;
    }
    QQuickItem* named(const QString& name) {
        const QList<QQuickItem*> found = itemsNamed(view.get(), name);
        return found.isEmpty() ? nullptr : found.first();
    }
    QQuickItem* waitForNamed(const QString& name) {
        QQuickItem* found = nullptr;
        processUntil([&] { return (found = named(name)) != nullptr; });
        return found;
    }

    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> view;
};

// Half a pixel of tolerance, for positions that come out of layout and animation.
bool near(double a, double b) {
    return std::abs(a - b) < 0.5;
}

TEST_F(LyricsViewTest, TheSynchronisedListScrollsToTheActiveLineOnlyWhenItChanges) {
    QString lrc;
    // Line n stands at n seconds, padded to two digits: n = 7 gives "[00:07.00]Ligne 7". At 60 px
    // a line the 40 lines make 2400 px against a window of 300, so the end of the list does not
    // clamp the targets below.
    for (int n = 1; n <= 40; ++n) {
        lrc += QStringLiteral("[00:%1.00]Ligne %2\n").arg(n, 2, 10, QLatin1Char('0')).arg(n);
    }
    serveSynced(QStringLiteral("t"), lrc);
    show(QStringLiteral("t"));
    QQuickItem* list = waitForItem(QStringLiteral("lyricsSyncedList"));
    ASSERT_TRUE(list);
    ASSERT_TRUE(waitForNamed(QStringLiteral("Ligne 1")));
    const QColor primary = ThemeState::of(engine)->primary();

    // Before the first line nothing is active and the list stays at its top.
    const double top = list->property("contentY").toDouble();
    // At rest the list stands 16 px above its origin, so scroll targets are measured from this top
    // and not from 0.
    EXPECT_TRUE(near(top, list->property("originY").toDouble() - 16));
    EXPECT_EQ(model->activeIndex(), -1);

    // Line 11 (index 10): 10 × 60 − 80 px from the top.
    playAt(11s);
    ASSERT_TRUE(processUntil([&] {
        return near(list->property("contentY").toDouble(), top + 520);
    })) << list->property("contentY").toDouble() - top;
    QQuickItem* row = named(QStringLiteral("Ligne 11"));
    ASSERT_TRUE(row);
    // The restyle is animated, so weight and colour are waited for together. The next row can then
    // be checked at once, as it was never highlighted.
    ASSERT_TRUE(processUntil([&] {
        return row->property("font").value<QFont>().weight() == 700 &&
               row->property("color").value<QColor>() == primary;
    }));
    QQuickItem* other = named(QStringLiteral("Ligne 12"));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->property("font").value<QFont>().weight(), 400);
    EXPECT_NEAR(other->property("color").value<QColor>().alphaF(), 0.55, 0.01);

    // Back before the first line: the highlight goes, the list stays put
    // (the 220 ms restyle is over before a 300 ms scroll would be).
    playAt(500ms);
    ASSERT_TRUE(processUntil([&] { return row->property("font").value<QFont>().weight() == 400; }));
    EXPECT_TRUE(near(list->property("contentY").toDouble(), top + 520));

    // A seek backwards scrolls back up to line 4 (index 3).
    playAt(4s);
    // 3 × 60 − 80 = 100 px from the top, reached from 520, so the list moves up as readily as
    // down.
    ASSERT_TRUE(processUntil([&] {
        return near(list->property("contentY").toDouble(), top + 100);
    })) << list->property("contentY").toDouble() - top;
}

TEST_F(LyricsViewTest, RetryAfterAFailureThenPlainAndMissingLyrics) {
    server.on("GET", lyricsPath("t"), Reply::empty(404));
    show(QStringLiteral("t"));
    ASSERT_TRUE(waitForNamed(QStringLiteral("Ressource introuvable.")));
    QQuickItem* retry = named(QStringLiteral("Réessayer"));
    ASSERT_TRUE(retry);

    // Takes the place of the 404 on the same path, and has to be there before the button asks
    // again.
    serve(QStringLiteral("t"), {{"lyrics", "Première\n\n  Seconde  "}, {"synced", false}});
    // The signal is raised directly instead of through a mouse press, so the button's place in the
    // window does not matter.
    QMetaObject::invokeMethod(retry, "clicked");
    ASSERT_TRUE(waitForNamed(QStringLiteral("Seconde")));
    // One request from the first load and one from the retry. The two lists exclude each other:
    // plain lyrics leave no synchronised list behind.
    EXPECT_EQ(server.requestCount("GET", lyricsPath("t")), 2);
    EXPECT_TRUE(findItem(view.get(), QStringLiteral("lyricsPlainList")));
    EXPECT_FALSE(findItem(view.get(), QStringLiteral("lyricsSyncedList")));
    EXPECT_EQ(named(QStringLiteral("Première"))->property("font").value<QFont>().weight(), 400);

    // Marked as synced, yet white space gives no lines, so the view shows its message and drops
    // the text of the track before.
    serve(QStringLiteral("blank"), {{"lyrics", "  \n "}, {"synced", true}});
    model->setTrackId(QStringLiteral("blank"));
    ASSERT_TRUE(waitForNamed(QStringLiteral("Paroles indisponibles pour ce titre.")));
    EXPECT_FALSE(named(QStringLiteral("Seconde")));
}

// The dialog as the root view shows it over the whole window.
class LyricsDialogTest : public LyricsFixture {
protected:
    // Shared by the test and the coroutine, so that either may outlive the other.
    struct Shown {
        bool done = false;
    };
    // Hides the base class's open(): the lyrics come up in a dialog here, and their model is
    // reached through that dialog and not through the fixture's model member.
    std::shared_ptr<Shown> open(const QString& trackId) {
        auto shown = std::make_shared<Shown>();
        // The task and the flag are parameters and not captures. The lambda object dies at the end
        // of this statement, whereas parameters move into the coroutine's frame and last until the
        // awaited task has ended.
        [](QCoro::Task<> task, std::shared_ptr<Shown> shown) -> QCoro::Task<> {
            co_await std::move(task);
            shown->done = true;
        }(showLyricsDialog(*container, trackId), shown);
        return shown;
    }
};

TEST_F(LyricsDialogTest, TheTaskEndsWhenTheDialogClosesOrIsTakenAway) {
    serve(QStringLiteral("t"), {{"lyrics", "la"}});
    std::shared_ptr<DialogHost> host = container->read(dialogHostProvider);

    auto shown = open(QStringLiteral("t"));
    // The dialog is on the host as soon as open() returns, while its task is still pending.
    ASSERT_EQ(host->count(), 1);
    auto* dialog = qobject_cast<LyricsDialogModel*>(host->top());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->lyrics()->trackId(), QStringLiteral("t"));
    EXPECT_EQ(dialog->title(), QStringLiteral("Paroles"));
    EXPECT_EQ(dialog->closeLabel(), QStringLiteral("Fermer"));
    EXPECT_FALSE(shown->done);
    // The lyrics come before the dialog goes, so that no fetch outlives the test.
    ASSERT_TRUE(processUntil([&] { return dialog->lyrics()->state()->hasData(); }));
    dialog->close();
    ASSERT_TRUE(processUntil([&] { return shown->done; }));
    EXPECT_EQ(host->count(), 0);

    auto again = open(QStringLiteral("t"));
    auto* second = qobject_cast<LyricsDialogModel*>(host->top());
    ASSERT_TRUE(second);
    ASSERT_TRUE(processUntil([&] { return second->lyrics()->state()->hasData(); }));
    // The other way out: the host takes the dialog away without close() being called on the model,
    // and the task has to end all the same.
    host->close(second);
    // The host lets its model go later, as the root view's event loop would.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(processUntil([&] { return again->done; }));
}

TEST_F(LyricsDialogTest, TheRootViewShowsTheDialogUntilFermerOrEscape) {
    serveSynced(QStringLiteral("t"), QStringLiteral("[00:01]Au clair de la lune"));
    // The root view gets the player screen's overrides, so the container is replaced before the
    // app is built on it. Settings, clock and handler stay the same, and with them the loopback
    // server. The app and its window are locals, so they are destroyed before TearDown() drops the
    // container.
    container = std::make_unique<di::Container>(playerScreenOverrides(settings, clock, handler));
    VoreluneApp app(*container, appScreens());
    AppViewWindow root(app, {800, 600});
    ASSERT_TRUE(root.view);
    QQuickWindow& window = root.window;
    // Activation is requested so that the window can take the Escape key sent further down.
    window.requestActivate();
    auto named = [&](const QString& name) { return root.named(name); };

    auto shown = open(QStringLiteral("t"));
    ASSERT_TRUE(
        processUntil([&] { return !named(QStringLiteral("Au clair de la lune")).isEmpty(); }));
    EXPECT_EQ(named(QStringLiteral("Paroles")).size(), 1);
    const QList<QQuickItem*> closeButtons = named(QStringLiteral("Fermer"));
    ASSERT_EQ(closeButtons.size(), 1);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(closeButtons.front())->role(),
              QAccessible::Button);
    EXPECT_EQ(closeButtons.front()->property("iconName").toString(), QStringLiteral("close"));
    // Over the whole window, without margins: the lyrics take its full width.
    QQuickItem* lyricsView = findItem(window.contentItem(), QStringLiteral("lyricsView"));
    ASSERT_TRUE(lyricsView);
    EXPECT_TRUE(near(lyricsView->width(), 800));
    EXPECT_TRUE(near(lyricsView->mapToScene({0, 0}).x(), 0));

    QMetaObject::invokeMethod(closeButtons.front(), "clicked");
    // The end of the task and the removal of the items from the view are separate events, so each
    // has its own wait.
    ASSERT_TRUE(processUntil([&] { return shown->done; }));
    ASSERT_TRUE(processUntil([&] { return named(QStringLiteral("Paroles")).isEmpty(); }));
    EXPECT_EQ(app.dialogHost()->count(), 0);

    auto escaped = open(QStringLiteral("t"));
    ASSERT_TRUE(
        processUntil([&] { return !named(QStringLiteral("Au clair de la lune")).isEmpty(); }));
    // The key goes to the window and not to a chosen item, and has to end like the button: the
    // task done and the host empty.
    QTest::keyClick(&window, Qt::Key_Escape);
    ASSERT_TRUE(processUntil([&] { return escaped->done; }));
    EXPECT_EQ(app.dialogHost()->count(), 0);
}

}  // namespace
}  // namespace vorelune::test
