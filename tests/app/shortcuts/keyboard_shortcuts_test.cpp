/*
 * Checks keyboard shortcuts at three levels: the table of entries, the commands reached by passing
 * an action name to trigger, and key presses sent to a window whose QML is given the same
 * shortcuts object. The tests start from a paused queue with "a" as the current item and read
 * results from the engine, the handler, the router and the dialog host. Steps inside a test build
 * on each other: volume, current item and location carry over, so moving one step changes what
 * later ones expect.
 */
#include "keyboard_shortcuts.h"

#include <gtest/gtest.h>

#include <QKeySequence>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTest>
#include <QWindow>

#include "core/navigation/app_router_provider.h"
#include "features/player/presentation/lyrics_dialog.h"
#include "features/player/presentation/player_screen_fixture.h"
#include "features/player/providers/player_volume.h"
#include "features/search/providers/search_focus.h"
#include "shared/views/dialog_host.h"
#include "shared/views/keyboard_shortcut_table.h"
#include "shared/views/qml_view_helpers.h"
#include "shared/views/shortcuts_dialog.h"

using namespace std::chrono_literals;

namespace vorelune {
namespace {

using Ms = std::chrono::milliseconds;
using test::processUntil;

class KeyboardShortcutsTest : public test::PlayerScreenFixture {
protected:
    // The base SetUp comes first because the container and the handler used here belong to it. The
    // queue is left paused so that the first playPause, or the first Space, has to start playback;
    // if it were already playing, that step would pause it.
    void SetUp() override {
        PlayerScreenFixture::SetUp();
        shortcuts = std::make_unique<KeyboardShortcuts>(*container);
        playQueue({mediaItem("a", Ms{180'000}), mediaItem("b", Ms{200'000}), mediaItem("c")});
        test::await(handler->pause());
    }

    // Empty when nothing is loaded, so a wait that compares it with an id goes on instead of
    // reading through null.
    QString current() const { return handler->mediaItem() ? handler->mediaItem()->id : QString(); }

    std::unique_ptr<KeyboardShortcuts> shortcuts;
};

TEST_F(KeyboardShortcutsTest, TheTableHasOneDescribedEntryPerKey) {
    QSet<QString> actions;
    QSet<QString> sequences;
    for (const KeyboardShortcut& shortcut : keyboardShortcuts()) {
        actions.insert(shortcut.action);
        sequences.insert(shortcut.sequence);
        EXPECT_FALSE(shortcut.description.isEmpty()) << shortcut.action.toStdString();
        EXPECT_FALSE(QKeySequence(shortcut.sequence).isEmpty()) << shortcut.action.toStdString();
        // Unmodified keys are the ones a text field keeps.
        const bool modified = shortcut.sequence.contains(QLatin1String("Ctrl+")) ||
                              shortcut.sequence.contains(QLatin1String("Alt+")) ||
                              shortcut.sequence.contains(QLatin1String("Shift+")) ||
                              shortcut.sequence == QLatin1String("F11");
        // A bare "M" must have typing set, while "Ctrl+Right" must have it clear. F11 has no
        // modifier but is grouped with the modified keys, since it writes no text.
        EXPECT_EQ(shortcut.typing, !modified) << shortcut.action.toStdString();
    }
    // A set drops duplicates, so two entries sharing an action or a key would leave it smaller
    // than the table.
    EXPECT_EQ(actions.size(), keyboardShortcuts().size());
    EXPECT_EQ(sequences.size(), keyboardShortcuts().size());
    EXPECT_EQ(ShortcutsDialogModel::rows().size(), keyboardShortcuts().size());
    EXPECT_EQ(ShortcutsDialogModel::title(), QStringLiteral("Raccourcis clavier"));
}

TEST_F(KeyboardShortcutsTest, EachActionReachesItsCommand) {
    ASSERT_TRUE(shortcuts->trigger("playPause"));
    ASSERT_TRUE(processUntil([&] { return handler->playbackState().playing; }, 5s));
    ASSERT_TRUE(shortcuts->trigger("next"));
    ASSERT_TRUE(processUntil([&] { return current() == QStringLiteral("b"); }, 5s));
    ASSERT_TRUE(shortcuts->trigger("previous"));
    ASSERT_TRUE(processUntil([&] { return current() == QStringLiteral("a"); }, 5s));

    // The player reads the position at its own pace, on the test's clock.
    engine->setPosition(Ms{60'000});
    clock->advance(Ms{250});
    ASSERT_TRUE(processUntil([&] { return handler->player().position() == Ms{60'000}; }, 5s));
    // Seeking starts from the position the player last read, hence the wait before it: 60 000 ms
    // plus a step of 10 000 gives 70 000.
    ASSERT_TRUE(shortcuts->trigger("seekForward"));
    ASSERT_TRUE(processUntil([&] { return !engine->seeks().isEmpty(); }, 5s));
    EXPECT_EQ(engine->seeks().last(), Ms{70'000});
    engine->setPosition(Ms{4'000});
    clock->advance(Ms{250});
    ASSERT_TRUE(processUntil([&] { return handler->player().position() == Ms{4'000}; }, 5s));
    // Ten seconds back from 4 000 ms would be -6 000, so the target stops at 0. The forward seek
    // is still in the list, which is why the wait is for a size of 2.
    ASSERT_TRUE(shortcuts->trigger("seekBackward"));
    ASSERT_TRUE(processUntil([&] { return engine->seeks().size() == 2; }, 5s));
    EXPECT_EQ(engine->seeks().last(), Ms{0});

    // One step is 5: 100 drops to 95, returns to 100, and the second volumeUp stays at that upper
    // limit. Mute then gives 0, and a second mute restores the level from before, 100.
    ASSERT_TRUE(shortcuts->trigger("volumeDown"));
    EXPECT_EQ(engine->volume(), 95);
    ASSERT_TRUE(shortcuts->trigger("volumeUp"));
    ASSERT_TRUE(shortcuts->trigger("volumeUp"));
    EXPECT_EQ(engine->volume(), 100);
    ASSERT_TRUE(shortcuts->trigger("mute"));
    EXPECT_EQ(engine->volume(), 0);
    ASSERT_TRUE(shortcuts->trigger("mute"));
    EXPECT_EQ(engine->volume(), 100);

    auto router = container->read(appRouterProvider);
    ASSERT_TRUE(shortcuts->trigger("search"));
    EXPECT_EQ(router->location(), QStringLiteral("/search"));
    EXPECT_TRUE(container->read(searchFocusProvider)->take());

    // Pushed on top of "/search", so that back has a page to leave and the location shows where it
    // returned.
    router->push(QStringLiteral("/player"));
    ASSERT_TRUE(shortcuts->trigger("back"));
    EXPECT_EQ(router->location(), QStringLiteral("/search"));

    auto host = container->read(dialogHostProvider);
    ASSERT_TRUE(shortcuts->trigger("lyrics"));
    ASSERT_EQ(host->count(), 1);
    auto* lyrics = qobject_cast<LyricsDialogModel*>(host->top());
    ASSERT_TRUE(lyrics);
    lyrics->close();
    // The host has to be empty before help is requested, or the count of 1 below would not prove
    // that two requests opened a single dialog.
    ASSERT_TRUE(processUntil([&] { return host->count() == 0; }, 5s));

    // The help dialog opens once, however often it is asked for.
    ASSERT_TRUE(shortcuts->trigger("help"));
    ASSERT_TRUE(shortcuts->trigger("help"));
    ASSERT_EQ(host->count(), 1);
    auto* help = qobject_cast<ShortcutsDialogModel*>(host->top());
    ASSERT_TRUE(help);
    help->close();
    EXPECT_EQ(host->count(), 0);

    QWindow window;
    // The focused item is null here; the window to switch is the third argument. The same action
    // toggles, so the second call clears the flag again.
    ASSERT_TRUE(shortcuts->trigger("fullScreen", nullptr, &window));
    EXPECT_EQ(window.windowStates() & Qt::WindowFullScreen, Qt::WindowFullScreen);
    ASSERT_TRUE(shortcuts->trigger("fullScreen", nullptr, &window));
    EXPECT_FALSE(window.windowStates() & Qt::WindowFullScreen);

    // An unknown name yields false, so the ASSERT_TRUE around the other triggers does tell a
    // handled action from an ignored one.
    EXPECT_FALSE(shortcuts->trigger("nothing"));
    EXPECT_TRUE(cast->calls.isEmpty());
}

TEST_F(KeyboardShortcutsTest, KeysInTheWindowReachTheCommandsAndTextFieldsKeepTheirs) {
    QQmlEngine qml;
    test::prepareEngine(qml);
    QQuickWindow window;
    window.resize(400, 300);
    QQmlComponent component(&qml);
    component.setData(R"(
import QtQuick
import QtQuick.Controls
import Vorelune

Item {
    id: root
    required property KeyboardShortcuts shortcuts
    anchors.fill: parent
    TextField { objectName: "field"; width: 200 }
    WindowShortcuts { shortcuts: root.shortcuts }
}
)",
                      QUrl(QStringLiteral("qrc:/tests/ShortcutsHost.qml")));
    // A required property must be set while the object is created, so the shortcuts go in as
    // initial properties, and so does the parent that the root's anchors fill. Being declared
    // after the window and the engine, the view is also destroyed before them if an assertion
    // returns early.
    std::unique_ptr<QQuickItem> view(
        qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{QStringLiteral("shortcuts"), QVariant::fromValue(shortcuts.get())},
             {QStringLiteral("parent"), QVariant::fromValue(window.contentItem())}})));
    ASSERT_TRUE(view) << component.errorString().toStdString();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QTest::keyClick(&window, Qt::Key_Space);
    ASSERT_TRUE(processUntil([&] { return handler->playbackState().playing; }, 5s));
    QTest::keyClick(&window, Qt::Key_Right, Qt::ControlModifier);
    ASSERT_TRUE(processUntil([&] { return current() == QStringLiteral("b"); }, 5s));
    QTest::keyClick(&window, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(engine->volume(), 95);
    QTest::keyClick(&window, Qt::Key_M);
    EXPECT_EQ(engine->volume(), 0);
    // The second M brings the volume back to 95, the value that must still stand after typing in
    // the field.
    QTest::keyClick(&window, Qt::Key_M);

    // In the search field, Space and M are text.
    QQuickItem* field = test::findItem(view.get(), QStringLiteral("field"));
    ASSERT_TRUE(field);
    field->forceActiveFocus();
    ASSERT_TRUE(processUntil([&] { return field->hasActiveFocus(); }, 5s));
    QTest::keyClick(&window, Qt::Key_M);
    QTest::keyClick(&window, Qt::Key_Space);
    // The text proves that both keys arrived. Had they also run their commands, Space would have
    // paused playback and M would have set the volume to 0.
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("m "));
    EXPECT_TRUE(handler->playbackState().playing);
    EXPECT_EQ(engine->volume(), 95);
    // The guard holds on its own too.
    EXPECT_FALSE(shortcuts->trigger("playPause", field));
    EXPECT_FALSE(shortcuts->trigger("mute", field));
    // An action whose entry has typing clear still runs while a field has the focus.
    EXPECT_TRUE(shortcuts->trigger("volumeUp", field));

    test::releaseView(view, window);
}

}  // namespace
}  // namespace vorelune
