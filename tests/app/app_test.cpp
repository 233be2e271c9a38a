/*
 * Checks the root of the app: how it recognises a development server, what providers say when read
 * without an override, and how the root behaves with its real QML view. The root tests build
 * settings on a fake store, then a container, the app and, where needed, a RootWindow. Each is
 * handed the one before, and as locals they are destroyed in reverse order. Changes on screen may
 * take some turns of the event loop, so such checks wait with processUntil.
 */
#include "app.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <functional>

#include "app_screens.h"
#include "core/audio/audio_handler_provider.h"
#include "core/build_config.h"
#include "core/navigation/app_router.h"
#include "core/settings/auth_token_provider.h"
#include "core/settings/settings_repository_provider.h"
#include "core/utils/clock.h"
#include "features/bootstrap/providers/bootstrap_provider.h"
#include "shared/views/app_shell.h"
#include "shared/views/tinted_image_provider.h"
#include "shared/views/view_url.h"
#include "support/async.h"
#include "support/fake_preferences_store.h"
#include "support/screen_overrides.h"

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
        EXPECT_EQ(isDevServer(QString::fromUtf8(c.url)), c.dev) << c.url;
    }
    // The host set by the build is accepted too, in capitals and with a scheme and a closing
    // slash, but not with an "x" put in front, which makes it another host.
    EXPECT_TRUE(isDevServer(devHost));
    EXPECT_TRUE(isDevServer(QStringLiteral("https://") + devHost.toUpper() + QStringLiteral("/")));
    EXPECT_FALSE(isDevServer(QStringLiteral("https://x") + devHost));
}

TEST(RootProvidersTest, FailWithTheirMessageWhenNotOverridden) {
    di::Container container;
    // FAIL leaves the test when read returns normally. An exception of another type is not caught
    // here and fails the test as well.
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

// The real root view in a window of its own, as start-up shows it.
struct RootWindow {
    explicit RootWindow(VoreluneApp& app) {
        // The import path and the image provider must be in the engine before the component is
        // created, since the view may need both while it loads.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        TintedImageProvider::install(engine);
        window.resize(1000, 700);
        QQmlComponent component(&engine, viewUrl(QStringLiteral("VoreluneAppView")));
        // The initial properties are set before creation completes, so bindings find the app and
        // the view has its parent item from the start. On failure the result is null and error
        // holds the reason, which is why tests assert view first.
        view.reset(component.createWithInitialProperties(
            {{QStringLiteral("app"), QVariant::fromValue(static_cast<QObject*>(&app))},
             {QStringLiteral("parent"), QVariant::fromValue(window.contentItem())}}));
        error = component.errorString();
    }

    QQmlEngine engine;
    QQuickWindow window;
    // Declared after engine and window, so it is destroyed while both still exist.
    std::unique_ptr<QObject> view;
    QString error;
};

class RootViewTest : public ::testing::Test {
protected:
    std::shared_ptr<SettingsRepository> settingsWith(const QString& serverUrl,
                                                     const QString& themeMode) {
        // The test is for null, not for empty: QString() leaves the key out of the store so that
        // the default applies, while an empty but non-null string would be stored.
        if (!serverUrl.isNull()) {
            store.seed(QStringLiteral("server_url"), serverUrl);
        }
        if (!themeMode.isNull()) {
            store.seed(QStringLiteral("theme_mode"), themeMode);
        }
        return std::make_shared<SettingsRepository>(store, clock);
    }

    // Signed in to a server that is not a development one.
    std::shared_ptr<SettingsRepository> signedIn(const QString& token) {
        store.seed(QStringLiteral("auth_token"), token);
        return settingsWith(QStringLiteral("https://music.example.org"), QString());
    }

    test::FakePreferencesStore store;
    VirtualClock clock;
};

TEST_F(RootViewTest, ShowsTitleThemeAndRibbonFromTheSettings) {
    auto settings = settingsWith(QStringLiteral("localhost:8080"), QStringLiteral("light"));
    di::Container container(test::screenOverrides(settings));
    VoreluneApp app(container, appScreens());
    EXPECT_EQ(app.title(), QStringLiteral("Vorelune"));
    EXPECT_TRUE(app.devServer());
    // The theme mode is a plain number: "light" gives 0 here, and the dark default gives 1 in the
    // next test.
    EXPECT_EQ(app.themeMode(), 0);
    // The value is read as ARGB: alpha FF, red A7, green 8B, blue FA.
    EXPECT_EQ(app.accentColor(), QColor::fromRgba(0xFFA78BFA));
    EXPECT_EQ(app.themeAnimationMs(), 200);
}

TEST_F(RootViewTest, DefaultServerIsNotADevelopmentServerAndThemeIsDark) {
    auto settings = settingsWith(QString(), QString());
    di::Container container(test::screenOverrides(settings));
    VoreluneApp app(container, appScreens());
    // Compared with the verdict on the build's default address rather than with a literal, so the
    // test holds whatever address the build sets.
    EXPECT_EQ(app.devServer(), isDevServer(QString::fromLatin1(build::kDefaultServerUrl)));
    EXPECT_EQ(app.themeMode(), 1);
}

TEST_F(RootViewTest, QmlViewSetsTheWindowTitleAndShowsTheRibbonOnlyForDevServers) {
    // The style has to be chosen before any QML that imports Qt Quick Controls is loaded, hence
    // before the first RootWindow.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // Both passes share the fixture's store, so each seeds the server address and the theme again.
    for (const bool dev : {true, false}) {
        auto settings = settingsWith(dev ? QStringLiteral("http://127.0.0.1:8750")
                                         : QStringLiteral("https://music.example.org"),
                                     QStringLiteral("dark"));
        di::Container container(test::screenOverrides(settings));
        VoreluneApp app(container, appScreens());
        RootWindow root(app);
        ASSERT_TRUE(root.view) << root.error.toStdString();
        EXPECT_EQ(root.window.title(), QStringLiteral("Vorelune"));
        auto* ribbon = root.view->findChild<QQuickItem*>(QStringLiteral("devRibbon"));
        ASSERT_TRUE(ribbon);
        // isVisible follows the item and its ancestors, not whether the window is on screen, so
        // the window never has to be shown.
        EXPECT_EQ(ribbon->isVisible(), dev);
        EXPECT_EQ(ribbon->property("label").toString(), QStringLiteral("DEV"));
    }
}

// Whatever page is shown, a message posted to the window's snack bar is shown
// and read out, then goes.
TEST_F(RootViewTest, TheWindowSnackBarShowsWhatIsPostedOverAnyPage) {
    auto settings = signedIn(QStringLiteral("token"));
    di::Container container(test::screenOverrides(settings));
    VoreluneApp app(container, appScreens());
    RootWindow root(app);
    ASSERT_TRUE(root.view) << root.error.toStdString();
    auto* bar = root.view->findChild<QQuickItem*>(QStringLiteral("windowSnackBar"));
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->isVisible());

    app.routerView()->router()->go(QStringLiteral("/settings"));
    app.snackHost()->post(QStringLiteral("Lecture impossible : essai."), 300);
    // Checked without turning the event loop: the bar has to appear as a direct result of the
    // post.
    EXPECT_TRUE(bar->isVisible());
    // Clear of what the shell's frame covers at the bottom.
    const qreal bottom = bar->mapToScene(QPointF(0, bar->height())).y();
    // The bar's lower edge must stay 24 above the inset, with half a pixel allowed for rounding.
    // In a view 700 high with an inset of 80, it may lie at 700 - 80 - 24 + 0.5 = 596.5 at most.
    EXPECT_LE(bottom, qobject_cast<QQuickItem*>(root.view.get())->height() -
                          app.snackHost()->bottomInset() - 24 + 0.5);
    // The label must stay the bar's first child. value(0) gives null for an empty list, so the
    // assertion fails instead of an access past the end.
    QQuickItem* label = bar->childItems().value(0);
    ASSERT_TRUE(label);
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(label);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->role(), QAccessible::AlertMessage);
    EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("Lecture impossible : essai."));
    EXPECT_TRUE(test::processUntil([&] { return !bar->isVisible(); }, std::chrono::seconds(2)));
}

TEST_F(RootViewTest, ShowsTheRoutedPageAndStartsAgainWhenTheRouterIsRebuilt) {
    auto settings = signedIn(QStringLiteral("token"));
    di::Container container(test::screenOverrides(settings));
    VoreluneApp app(container, appScreens());
    ASSERT_TRUE(app.routerView());
    EXPECT_EQ(app.routerView()->router()->location(), QStringLiteral("/"));

    RootWindow root(app);
    ASSERT_TRUE(root.view) << root.error.toStdString();
    auto* page = root.view->findChild<QQuickItem*>(QStringLiteral("page"));
    ASSERT_TRUE(page);
    // Slots are the children of the page item's first child and are named after their location, as
    // in "page:/settings". A slot that exists but is hidden does not count as shown.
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
    // The signal has come before the event loop turns again, so the new router is in place by now.
    // It must be fetched anew from routerView, as the next line does.
    EXPECT_EQ(rebuilt.count(), 1);
    EXPECT_EQ(app.routerView()->router()->location(), QStringLiteral("/login"));
    ASSERT_TRUE(test::processUntil([&] { return shown(QStringLiteral("/login")); }));
    EXPECT_FALSE(shown(QStringLiteral("/settings")));
}

TEST_F(RootViewTest, ATokenRefreshKeepsThePageOnScreenAndItsViewModel) {
    auto settings = signedIn(QStringLiteral("token-1"));
    di::Container container(test::screenOverrides(settings));
    VoreluneApp app(container, appScreens());

    RootWindow shown(app);
    ASSERT_TRUE(shown.view) << shown.error.toStdString();
    auto* root = qobject_cast<QQuickItem*>(shown.view.get());

    // Every slot showing "/catalog" (the shell's frame and the page inside
    // it), with the view model each was given.
    auto catalogSlots = [&] {
        std::vector<std::pair<QQuickItem*, QObject*>> found;
        // A std::function, so that the lambda can call itself. An item is recorded before its
        // children, so the shell's frame comes ahead of the page inside it and front() below is
        // the shell's slot.
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->objectName() == QStringLiteral("page:/catalog") && item->isVisible()) {
                found.emplace_back(item, item->property("viewModel").value<QObject*>());
            }
            for (QQuickItem* child : item->childItems()) {
                walk(child);
            }
        };
        walk(root);
        return found;
    };
    // Holding the old router keeps its address taken, so a rebuilt one could not pass the
    // comparison below by chance.
    const std::shared_ptr<AppRouter> router = app.routerView()->router();
    router->go(QStringLiteral("/catalog"));
    ASSERT_TRUE(test::processUntil([&] { return catalogSlots().size() == 2; }));
    const auto before = catalogSlots();
    auto* shell = qobject_cast<AppShell*>(before.front().second);
    ASSERT_TRUE(shell);
    ASSERT_EQ(shell->pages()->count(), 1);
    // A QPointer turns null when its object is destroyed, so the later check notices a deleted
    // model even if a new one took the same address.
    const QPointer<QObject> catalogModel =
        shell->pages()->viewModel(shell->pages()->keys().front());
    ASSERT_TRUE(catalogModel);

    // What the refresh service does with a new token.
    QSignalSpy rebuilt(&app, &VoreluneApp::routerChanged);
    // The session is saved in full before the provider is invalidated, so that the next read finds
    // token-2.
    test::await(settings->setAuthSession(settings->serverOrigin(), QStringLiteral("token-2"), 3600,
                                         QStringLiteral("refresh-2")));
    container.invalidate(authTokenProvider);
    ASSERT_EQ(container.read(authTokenProvider), QStringLiteral("token-2"));
    QCoreApplication::processEvents();
    // processEvents leaves deleteLater requests waiting when no event loop is running. Delivering
    // them here makes sure that a page or model marked for deletion is gone before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(rebuilt.count(), 0);
    EXPECT_EQ(app.routerView()->router(), router);
    EXPECT_EQ(router->location(), QStringLiteral("/catalog"));
    // Compares pointers, pair by pair: the same items with the same view models, not merely two
    // slots for the same location.
    EXPECT_EQ(catalogSlots(), before);
    ASSERT_TRUE(catalogModel);
    EXPECT_EQ(shell->pages()->viewModel(shell->pages()->keys().front()), catalogModel.data());
}

}  // namespace
}  // namespace vorelune
