#include "app.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>

#include "core/audio/audio_handler_provider.h"
#include "core/build_config.h"
#include "core/navigation/app_router.h"
#include "core/settings/auth_token_provider.h"
#include "core/settings/settings_repository_provider.h"
#include "core/utils/clock.h"
#include "main.h"
#include "platform/plugins.h"
#include "platform/view_controller.h"
#include "shared/views/tinted_image_provider.h"
#include "support/async.h"
#include "support/fake_preferences_store.h"

namespace vorelune {
namespace {

struct DevServerCase {
    const char* url;
    bool dev;
};

TEST(IsDevServerTest, MatchesOnlyTheDevelopmentHosts) {
    const QString devHost = QString::fromLatin1(build::kDevHost);
    const DevServerCase cases[] = {
        {"localhost:8080", true},  // no scheme: https:// is put in front
        {"HTTP://127.0.0.1:9000/some/path", true},
        {"  https://LocalHost  ", true},
        {"http://localhost", true},
        {"", false},
        {"   ", false},
        {"https://mylocalhost", false},  // equal, not a suffix
        {"https://localhost.example.com", false},
        {"https://127.0.0.10", false},
        {"https://music.example.org", false},
        {"::::", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_isDevServer(QString::fromUtf8(c.url)), c.dev) << c.url;
    }
    EXPECT_TRUE(_isDevServer(devHost));
    EXPECT_TRUE(_isDevServer(QStringLiteral("https://") + devHost.toUpper() + QStringLiteral("/")));
    EXPECT_FALSE(_isDevServer(QStringLiteral("https://x") + devHost));
}

TEST(RootProvidersTest, FailWithTheirMessageWhenNotOverridden) {
    di::Container container;
    try {
        container.read(settingsRepositoryProvider);
        FAIL() << "expected an error";
    } catch (const UnimplementedError& error) {
        EXPECT_NE(std::string(error.what()).find("settingsRepositoryProvider must be overridden"),
                  std::string::npos);
        EXPECT_NE(std::string(error.what()).find("preferences store"), std::string::npos);
    }
    try {
        container.read(audioHandlerProvider);
        FAIL() << "expected an error";
    } catch (const UnimplementedError& error) {
        EXPECT_STREQ(error.what(), "audioHandlerProvider must be overridden in main");
    }
}

class RootViewTest : public ::testing::Test {
protected:
    std::shared_ptr<SettingsRepository> settingsWith(const QString& serverUrl,
                                                     const QString& themeMode) {
        if (!serverUrl.isNull()) {
            store.seed(QStringLiteral("server_url"), serverUrl);
        }
        if (!themeMode.isNull()) {
            store.seed(QStringLiteral("theme_mode"), themeMode);
        }
        return std::make_shared<SettingsRepository>(store, clock);
    }

    test::FakePreferencesStore store;
    VirtualClock clock;
};

TEST_F(RootViewTest, ShowsTitleThemeAndRibbonFromTheSettings) {
    auto settings = settingsWith(QStringLiteral("localhost:8080"), QStringLiteral("light"));
    di::Container container({di::overrideWithValue(settingsRepositoryProvider, settings)});
    VoreluneApp app(container);
    EXPECT_EQ(app.title(), QStringLiteral("Vorelune"));
    EXPECT_TRUE(app.devServer());
    EXPECT_EQ(app.themeMode(), 0);
    EXPECT_EQ(app.accentColor(), QColor::fromRgba(0xFFA78BFA));
    EXPECT_EQ(app.themeAnimationMs(), 200);
}

TEST_F(RootViewTest, DefaultServerIsNotADevelopmentServerAndThemeIsDark) {
    auto settings = settingsWith(QString(), QString());
    di::Container container({di::overrideWithValue(settingsRepositoryProvider, settings)});
    VoreluneApp app(container);
    EXPECT_EQ(app.devServer(), _isDevServer(QString::fromLatin1(build::kDefaultServerUrl)));
    EXPECT_EQ(app.themeMode(), 1);
}

TEST_F(RootViewTest, QmlViewSetsTheWindowTitleAndShowsTheRibbonOnlyForDevServers) {
    QQuickStyle::setStyle(QStringLiteral("Material"));
    for (const bool dev : {true, false}) {
        auto settings = settingsWith(dev ? QStringLiteral("http://127.0.0.1:8750")
                                         : QStringLiteral("https://music.example.org"),
                                     QStringLiteral("dark"));
        di::Container container({di::overrideWithValue(settingsRepositoryProvider, settings)});
        VoreluneApp app(container);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        TintedImageProvider::install(engine);
        QQuickWindow window;
        QQmlComponent component(&engine,
                                ViewController::viewUrl(QStringLiteral("VoreluneAppView")));
        std::unique_ptr<QObject> view(component.createWithInitialProperties(
            {{QStringLiteral("app"), QVariant::fromValue(static_cast<QObject*>(&app))},
             {QStringLiteral("parent"), QVariant::fromValue(window.contentItem())}}));
        ASSERT_TRUE(view) << component.errorString().toStdString();
        EXPECT_EQ(window.title(), QStringLiteral("Vorelune"));
        auto* ribbon = view->findChild<QQuickItem*>(QStringLiteral("devRibbon"));
        ASSERT_TRUE(ribbon);
        EXPECT_EQ(ribbon->isVisible(), dev);
        EXPECT_EQ(ribbon->property("label").toString(), QStringLiteral("DEV"));
    }
}

TEST_F(RootViewTest, ShowsTheRoutedPageAndStartsAgainWhenTheRouterIsRebuilt) {
    store.seed(QStringLiteral("auth_token"), QStringLiteral("token"));
    auto settings = settingsWith(QStringLiteral("https://music.example.org"), QString());
    di::Container container({di::overrideWithValue(settingsRepositoryProvider, settings)});
    VoreluneApp app(container);
    ASSERT_TRUE(app.routerView());
    EXPECT_EQ(app.routerView()->router()->location(), QStringLiteral("/"));

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    TintedImageProvider::install(engine);
    QQuickWindow window;
    window.resize(1000, 700);
    QQmlComponent component(&engine, ViewController::viewUrl(QStringLiteral("VoreluneAppView")));
    std::unique_ptr<QObject> view(component.createWithInitialProperties(
        {{QStringLiteral("app"), QVariant::fromValue(static_cast<QObject*>(&app))},
         {QStringLiteral("parent"), QVariant::fromValue(window.contentItem())}}));
    ASSERT_TRUE(view) << component.errorString().toStdString();
    auto* page = view->findChild<QQuickItem*>(QStringLiteral("page"));
    ASSERT_TRUE(page);
    auto shown = [&](const QString& location) {
        for (QQuickItem* slot : page->childItems().front()->childItems()) {
            if (slot->objectName() == QStringLiteral("page:") + location && slot->isVisible()) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(shown(QStringLiteral("/")));

    app.routerView()->router()->go(QStringLiteral("/settings"));
    ASSERT_TRUE(test::processUntil([&] { return shown(QStringLiteral("/settings")); }));

    // Raising the login flag rebuilds the router: the login screen, from "/".
    QSignalSpy rebuilt(&app, &VoreluneApp::routerChanged);
    container.read(requireLoginProvider.notifier()).setState(true);
    EXPECT_EQ(rebuilt.count(), 1);
    EXPECT_EQ(app.routerView()->router()->location(), QStringLiteral("/login"));
    ASSERT_TRUE(test::processUntil([&] { return shown(QStringLiteral("/login")); }));
    EXPECT_FALSE(shown(QStringLiteral("/settings")));
}

TEST(PlatformPluginsTest, EachMissingPluginIsReportedAndTheOthersStillBind) {
    PluginRegistry registry;
    plugins::registerUrlLauncher(registry.registrarForPlugin(plugins::kUrlLauncher));
    registry.registrarForPlugin(plugins::kImageStore).setFailure(QStringLiteral("disk full"));
    const QStringList failed = registerPlatformPlugins(registry);
    EXPECT_EQ(failed, (QStringList{plugins::kPreferences, plugins::kImageStore}));
}

}  // namespace
}  // namespace vorelune
