/*
 * Registers one plugin that throws and one that works, and checks that the failure is contained.
 * The error text goes to stderr during registration, and later lookups of the failed plugin stay
 * silent. The two lookups differ on absence: find gives null, while service throws PluginMissing.
 */
#include "platform/plugin_registry.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/utils/url_launcher.h"
#include "platform/plugins.h"

namespace vorelune {
namespace {

TEST(PluginRegistryTest, AFailingPluginIsReportedOnceAndTheNextOnesStillRegister) {
    PluginRegistry registry;
    // Capture has to start before registration, since the message is printed inside
    // registerPlugin.
    testing::internal::CaptureStderr();
    registry.registerPlugin(plugins::kPreferences,
                            [](PluginRegistrar&) { throw std::runtime_error("disk full"); });
    registry.registerPlugin(plugins::kUrlLauncher, plugins::registerUrlLauncher);
    const std::string printed = testing::internal::GetCapturedStderr();

    EXPECT_EQ(printed,
              "Plugin PreferencesStorePlugin threw an error: disk full. The app may not work as "
              "expected until you remove this plugin.\n");
    // The failed plugin keeps its place in the order although it offers no service.
    EXPECT_EQ(registry.registrationOrder(),
              (QStringList{plugins::kPreferences, plugins::kUrlLauncher}));
    // Looking the services up reports nothing more.
    testing::internal::CaptureStderr();
    EXPECT_EQ(registry.find<QObject>(plugins::kPreferences), nullptr);
    EXPECT_NE(registry.find<UrlLauncher>(plugins::kUrlLauncher), nullptr);
    // This name was not registered at all, and find answers just as it does for a failed plugin.
    EXPECT_EQ(registry.find<UrlLauncher>(plugins::kWindowManager), nullptr);
    EXPECT_THROW(registry.service<QObject>(plugins::kPreferences), PluginMissing);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace vorelune
