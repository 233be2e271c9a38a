/*
 * Drives the shortcuts dialog through the app's root view, from the key press that opens it to its
 * two ways of closing. Items are found by name and compared with the shortcut table, while the
 * dialog host's count tells how many dialogs are open. Warnings are collected from before the view
 * exists until after its release.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "app.h"
#include "app_screens.h"
#include "features/player/presentation/player_screen_fixture.h"
#include "shared/views/dialog_host.h"
#include "shared/views/keyboard_shortcut_table.h"
#include "shared/views/qml_view_helpers.h"
#include "support/screen_overrides.h"

using namespace std::chrono_literals;

namespace vorelune::test {
namespace {

// The root view as the app shows it: "?" in the window opens the shortcuts
// dialog, which names every line and its close button.
class ShortcutsViewTest : public PlayerScreenFixture {};

TEST_F(ShortcutsViewTest, QuestionMarkOpensTheNamedListUntilFermerOrEscape) {
    // Replaces the fixture's container before the app is built on it; the same handler, settings
    // and clock are passed on.
    container = std::make_unique<di::Container>(playerScreenOverrides(settings, clock, handler));
    VoreluneApp app(*container, appScreens());
    CapturedWarnings warnings;
    AppViewWindow root(app, {800, 700});
    ASSERT_TRUE(root.view);
    QQuickWindow& window = root.window;
    window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto named = [&](const QString& name) { return root.named(name); };

    QTest::keyClick(&window, '?');
    ASSERT_TRUE(
        processUntil([&] { return !named(QStringLiteral("Raccourcis clavier")).isEmpty(); }));
    for (const KeyboardShortcut& shortcut : keyboardShortcuts()) {
        const QString line = shortcut.keysText + QStringLiteral(" : ") + shortcut.description;
        // Exactly one match: 0 means a missing line, 2 a repeated one.
        EXPECT_EQ(named(line).size(), 1) << line.toStdString();
    }
    const QList<QQuickItem*> close = named(QStringLiteral("Fermer"));
    ASSERT_EQ(close.size(), 1);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(close.front())->role(), QAccessible::Button);
    // A second "?" while it is open shows no second list.
    QTest::keyClick(&window, '?');
    EXPECT_EQ(app.dialogHost()->count(), 1);

    QMetaObject::invokeMethod(close.front(), "clicked");
    ASSERT_TRUE(processUntil([&] { return app.dialogHost()->count() == 0; }));
    // The host's count and the items in the view are waited for separately, so the next "?" starts
    // with the old list gone from both.
    ASSERT_TRUE(
        processUntil([&] { return named(QStringLiteral("Raccourcis clavier")).isEmpty(); }));

    QTest::keyClick(&window, '?');
    ASSERT_TRUE(processUntil([&] { return app.dialogHost()->count() == 1; }));
    QTest::keyClick(&window, Qt::Key_Escape);
    ASSERT_TRUE(processUntil([&] { return app.dialogHost()->count() == 0; }));

    // Released before the check so that warnings raised while the view is taken down count as
    // well.
    root.release();
    EXPECT_TRUE(warnings.messages.isEmpty()) << warnings.text().toStdString();
}

}  // namespace
}  // namespace vorelune::test
