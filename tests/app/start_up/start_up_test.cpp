#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <memory>

#include "app.h"
#include "main.h"
#include "platform/plugins.h"
#include "platform/view_controller.h"
#include "platform/window_manager.h"
#include "shared/views/qml_view_helpers.h"
#include "support/async.h"

namespace vorelune {
namespace {

// The start-up sequence as the host runs it: the controller starts the app on
// the next event-loop turn, after the plug-ins are in place.
TEST(StartUpTest, ShowsTheWindowThenPutsTheRootViewInIt) {
    QQuickWindow window;
    ViewController controller(startApp);
    controller.attachToWindow(&window);
    PluginRegistry& registry = controller.registry();
    plugins::registerPreferences(registry.registrarForPlugin(plugins::kPreferences));
    plugins::registerUrlLauncher(registry.registrarForPlugin(plugins::kUrlLauncher));
    plugins::registerWindowManager(registry.registrarForPlugin(plugins::kWindowManager), &window);

    // Nothing is shown until the host says the window is ready.
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.isVisible());
    registry.service<QuickWindowManager>(plugins::kWindowManager).markReadyToShow();

    ASSERT_TRUE(test::processUntil([&] { return controller.rootView() != nullptr; }));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.title(), QStringLiteral("Vorelune"));
    EXPECT_FALSE(window.icon().isNull());
    EXPECT_EQ(controller.rootView()->parentItem(), controller.contentItem());
    EXPECT_EQ(controller.imageCache().maxEntries(), 800);
    EXPECT_EQ(controller.imageCache().maxBytes(), 268'435'456);
    auto* root =
        qobject_cast<VoreluneApp*>(controller.rootView()->property("app").value<QObject*>());
    ASSERT_TRUE(root);
    EXPECT_EQ(root->themeMode(), 1);  // nothing stored: dark

    // The root view goes while the window is still shown: the scene graph
    // frees a deleted item's textures on its next frame.
    std::unique_ptr<QQuickItem> view(controller.rootView());
    test::releaseView(view, window);
}

}  // namespace
}  // namespace vorelune
