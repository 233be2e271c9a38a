/*
 * Follows the splash screen from loading the bootstrap document to the home route, with the
 * failures and the update dialog that can hold it up. Most tests script the server, call start()
 * to build settings, container, router and model, then watch the model's status and the router's
 * location. The location stays at "/" until the flow finishes or the user chooses to go on. The
 * last test shows the real page through a RouterView instead. Time is real here, so waits run the
 * event loop up to a limit.
 */
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>

#include "app_screens.h"
#include "core/api/http_client_provider.h"
#include "core/navigation/app_routes.h"
#include "core/settings/settings_repository_provider.h"
#include "core/utils/clock_provider.h"
#include "core/utils/url_launcher.h"
#include "features/bootstrap/presentation/splash_screen_model.h"
#include "shared/theme/app_theme.h"
#include "shared/theme/theme_state.h"
#include "shared/views/qml_view_helpers.h"
#include "shared/views/router_view.h"
#include "shared/views/snack_host.h"
#include "shared/views/update_actions.h"
#include "shared/views/view_url.h"
#include "support/async.h"
#include "support/fake_preferences_store.h"
#include "support/loopback_server.h"
#include "support/recording_url_launcher.h"

namespace vorelune {
namespace {

using test::LoopbackServer;
using test::processUntil;
using test::Reply;
using Status = SplashScreenModel::Status;

// Gives the body alone; callers wrap it in a Reply, which can then be delayed.
nlohmann::ordered_json envelope(nlohmann::ordered_json data) {
    return {{"ok", true}, {"data", std::move(data)}};
}

using test::RecordingLauncher;

// A signed-in profile pointed at a loopback server, with a real router.
class SplashScreenTest : public ::testing::Test {
protected:
    // Answers for a start that succeeds. A test that wants something else replaces them, or the
    // stored URL, before it calls start().
    void SetUp() override {
        store.seed("server_url", server.baseUrl());
        store.seed("auth_token", QStringLiteral("access-1"));
        server.on("GET", "/api/vorelune/apps/v2/bootstrap",
                  Reply::json(envelope({{"api_version", "2"}})));
        server.on("GET", "/api/vorelune/apps/v2/theme",
                  Reply::json(envelope({{"theme_colors", {{"gold", "#67D7F0"}}}})));
    }

    // Can be called again within a test to begin from a new container, router and model; the
    // server, store and launcher carry over. The model is built last because it takes both the
    // container and the router.
    void start(std::vector<di::Override> extra = {}) {
        settings = std::make_shared<SettingsRepository>(store, *clock);
        std::vector<di::Override> overrides{
            di::overrideWithValue(settingsRepositoryProvider, settings),
            di::overrideWithValue(urlLauncherProvider, std::shared_ptr<UrlLauncher>(launcher)),
        };
        for (auto& o : extra) {
            overrides.push_back(std::move(o));
        }
        container = std::make_unique<di::Container>(std::move(overrides));
        router = buildAppRouter(false);
        splash = std::make_unique<SplashScreenModel>(*container, router);
    }

    // Replaces the update check and the download dialog with fixed results. With no file given,
    // the dialog ends without a download. Coroutine lambdas read their captures from the closure,
    // so the closure has to outlive the task.
    static di::Override offering(std::optional<UpdateInfo> info, std::optional<QString> file = {}) {
        return di::overrideWithValue(
            updateActionsProvider,
            UpdateActions{
                .checkForUpdate = [info]() -> QCoro::Task<std::optional<UpdateInfo>> {
                    co_return info;
                },
                .showUpdateDownloadDialog =
                    [file](UpdateInfo) -> QCoro::Task<std::optional<QString>> { co_return file; },
            });
    }

    // Sees the status only when the predicate runs, so a state that comes and goes between two
    // looks is missed. Returns false after ten seconds.
    bool waitFor(Status status) {
        return processUntil([&] { return splash->status() == status; }, std::chrono::seconds(10));
    }
    bool waitForHome() {
        return processUntil([&] { return router->location() == QLatin1String("/home"); },
                            std::chrono::seconds(10));
    }

    // Destroyed in reverse order: the model goes first, then the router and the container it was
    // built on, and the server last.
    LoopbackServer server;
    test::FakePreferencesStore store;
    std::shared_ptr<SystemClock> clock = std::make_shared<SystemClock>();
    std::shared_ptr<SettingsRepository> settings;
    // Constructed with false so that it records a URL but refuses to open it, which the accepted
    // update below depends on.
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>(false);
    std::unique_ptr<di::Container> container;
    std::shared_ptr<AppRouter> router;
    std::unique_ptr<SplashScreenModel> splash;
};

TEST_F(SplashScreenTest, LoadsSyncsThePaletteThenGoesHome) {
    // The palette request is slow enough to see the empty data state first.
    server.on(
        "GET", "/api/vorelune/apps/v2/theme",
        Reply::json(envelope({{"gold", "#67D7F0"}})).delayHeaders(std::chrono::milliseconds(300)));
    start();
    EXPECT_EQ(splash->status(), Status::Loading);
    ASSERT_TRUE(waitFor(Status::Data));
    // The document is in, but the model stays put while the delayed palette is on its way.
    EXPECT_EQ(router->location(), QLatin1String("/"));
    ASSERT_TRUE(waitForHome());
    EXPECT_TRUE(splash->started());
    EXPECT_TRUE(splash->navigated());
    EXPECT_EQ(server.requestCount("GET", "/api/vorelune/apps/v2/theme"), 1);
    // The synced palette is saved with an alpha pair in front, so #67D7F0 is stored as #FF67D7F0.
    // A palette that was not saved reads as an empty string and fails the check.
    EXPECT_EQ(settings->themeJson().value_or(QString()).contains(QLatin1String("#FF67D7F0")), true);
}

struct FailureCase {
    const char* name;
    Reply reply;
    // Null when the exact wording is not pinned; the text must still not be empty.
    const char* message;
    bool offline;
    bool signIn;
};

TEST_F(SplashScreenTest, ShowsTheFailureWithTheButtonsItCallsFor) {
    const FailureCase cases[] = {
        {"not found", Reply::empty(404), "Ressource introuvable.", false, false},
        {"unauthorised", Reply::empty(401), "Authentification requise.", false, true},
        {"server error", Reply::empty(500), nullptr, false, false},
    };
    // No case offers the offline button: the server did answer, unlike in the unreachable test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("GET", "/api/vorelune/apps/v2/bootstrap", c.reply);
        start();
        ASSERT_TRUE(waitFor(Status::Error));
        if (c.message) {
            EXPECT_EQ(splash->errorMessage(), QString::fromUtf8(c.message));
        }
        EXPECT_FALSE(splash->errorMessage().isEmpty());
        EXPECT_EQ(splash->offerOffline(), c.offline);
        EXPECT_EQ(splash->offerSignIn(), c.signIn);
        EXPECT_EQ(router->location(), QLatin1String("/"));
    }
}

TEST_F(SplashScreenTest, AnUnreachableServerOffersToContinueOffline) {
    store.seed("server_url", test::unreachableBaseUrl());
    start();
    ASSERT_TRUE(waitFor(Status::Error));
    EXPECT_TRUE(splash->offerOffline());
    EXPECT_FALSE(splash->offerSignIn());
    // Navigates during the call itself, so the location is checked without waiting.
    splash->continueOffline();
    EXPECT_EQ(router->location(), QLatin1String("/home"));
}

TEST_F(SplashScreenTest, ARetryKeepsTheErrorOnScreenUntilTheNewResult) {
    const QString path = QStringLiteral("/api/vorelune/apps/v2/bootstrap");
    server.onSequence(
        "GET", path,
        {Reply::empty(404), Reply::empty(404).delayHeaders(std::chrono::milliseconds(200)),
         Reply::json(envelope(nlohmann::ordered_json::object()))});
    start();
    ASSERT_TRUE(waitFor(Status::Error));
    // Recording begins after the first error, so the loading state of the initial start is not in
    // the list.
    QList<Status> seen;
    QObject::connect(splash.get(), &SplashScreenModel::changed,
                     [&] { seen.append(splash->status()); });

    // The second answer fails again after a while: no flash of the loading state.
    splash->retry();
    // This shows that the request has arrived, not that it was answered; its reply is held back
    // for 200 ms.
    ASSERT_TRUE(processUntil([&] { return server.requestCount("GET", path) == 2; },
                             std::chrono::seconds(10)));
    // A predicate that stays false just runs the event loop for the full 400 ms, long enough for
    // the delayed 404 to come in.
    processUntil([] { return false; }, std::chrono::milliseconds(400));
    EXPECT_EQ(splash->status(), Status::Error);
    EXPECT_FALSE(seen.contains(Status::Loading));

    splash->retry();
    ASSERT_TRUE(waitFor(Status::Data));
    // The list still covers both retries, so a successful one must go from the error to the data
    // without loading in between either.
    EXPECT_FALSE(seen.contains(Status::Loading));
    EXPECT_TRUE(waitForHome());
}

TEST_F(SplashScreenTest, AnOfferedUpdateHoldsTheWayHomeUntilItsDialogCloses) {
    struct DialogCase {
        const char* name;
        std::optional<QString> version;
        QString text;
        bool accept;
    };
    // The accepted case has to come last: the launcher is shared by all rounds, and the other two
    // expect it to have recorded nothing. Without a version the text drops the parentheses as
    // well.
    const DialogCase cases[] = {
        {"later", QStringLiteral("0.2.0"),
         QStringLiteral("Une nouvelle version (0.2.0) est disponible."), false},
        {"no version", std::nullopt, QStringLiteral("Une nouvelle version est disponible."), false},
        {"accepted", QStringLiteral("0.3.0"),
         QStringLiteral("Une nouvelle version (0.3.0) est disponible."), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateInfo info;
        info.available = true;
        info.version = c.version;
        info.releaseNotes = QStringLiteral("Corrections.");
        start({offering(info, QStringLiteral("/tmp/vorelune-0.3.0.tar.gz"))});
        ASSERT_TRUE(
            processUntil([&] { return splash->updateDialogOpen(); }, std::chrono::seconds(10)));
        EXPECT_EQ(splash->updateText(), c.text);
        EXPECT_EQ(splash->updateNotes(), QStringLiteral("Corrections."));
        // Gives a model that wrongly moved on time to do so before the location is checked.
        processUntil([] { return false; }, std::chrono::milliseconds(50));
        EXPECT_EQ(router->location(), QLatin1String("/"));

        // Set up before the dialog is answered, since the message may be posted before the wait
        // for home returns. The host is read again in each round because start() has replaced the
        // container.
        QSignalSpy snacks(container->read(snackHostProvider).get(), &SnackHost::posted);
        if (c.accept) {
            splash->acceptUpdate();
        } else {
            splash->dismissUpdate();
        }
        ASSERT_TRUE(waitForHome());
        EXPECT_FALSE(splash->updateDialogOpen());
        if (c.accept) {
            // The launcher refuses to open the file: its path is shown instead.
            ASSERT_TRUE(processUntil([&] { return snacks.count() == 1; }, std::chrono::seconds(5)));
            EXPECT_EQ(launcher->launched.last(),
                      QUrl::fromLocalFile(QStringLiteral("/tmp/vorelune-0.3.0.tar.gz")));
            // The first argument of the posted signal is the text shown.
            EXPECT_EQ(
                snacks.first().first().toString(),
                QStringLiteral(
                    "Mise à jour vérifiée (SHA-256 OK). Fichier : /tmp/vorelune-0.3.0.tar.gz"));
        } else {
            EXPECT_TRUE(launcher->launched.isEmpty());
        }
    }
}

TEST_F(SplashScreenTest, NoUpdateOrAFailedCheckGoesStraightHome) {
    // An info whose available flag is left at its default, which is a different case from a check
    // that returns no info.
    UpdateInfo none;
    start({offering(none)});
    ASSERT_TRUE(waitForHome());
    EXPECT_FALSE(splash->updateDialogOpen());

    start({di::overrideWithValue(
        updateActionsProvider,
        UpdateActions{.checkForUpdate = []() -> QCoro::Task<std::optional<UpdateInfo>> {
                          // The co_return after the throw makes this lambda a coroutine, so the
                          // exception is kept in the task and comes out where it is awaited, as
                          // with a real failed check.
                          throw std::runtime_error("store down");
                          co_return std::nullopt;
                      },
                      .showUpdateDownloadDialog = {}})});
    EXPECT_TRUE(waitForHome());
}

TEST_F(SplashScreenTest, ClosingTheScreenWhileTheDialogIsOpenEndsTheFlowQuietly) {
    UpdateInfo info;
    info.available = true;
    info.version = QStringLiteral("0.2.0");
    start({offering(info)});
    ASSERT_TRUE(processUntil([&] { return splash->updateDialogOpen(); }, std::chrono::seconds(10)));
    // Destroys the model while its flow is still waiting for an answer to the dialog.
    splash.reset();
    // Time for a flow that outlived its model to resume; the location must not change.
    processUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(router->location(), QLatin1String("/"));
}

// The page itself, as the router shows it: the loader first, then the failure
// with the one button it calls for, which leads on.
TEST_F(SplashScreenTest, ThePageShowsTheLoaderThenTheWayOut) {
    // Skips start(), so the fixture's model stays null and the page gets its own through
    // appScreens().
    store.seed("server_url", test::unreachableBaseUrl());
    settings = std::make_shared<SettingsRepository>(store, *clock);
    container = std::make_unique<di::Container>(
        std::vector<di::Override>{di::overrideWithValue(settingsRepositoryProvider, settings)});
    router = buildAppRouter(false);

    QQmlEngine engine;
    test::prepareEngine(engine);
    QQuickWindow window;
    RouterView routerView(*container, router, appScreens());
    std::unique_ptr<QQuickItem> view = test::showPages(engine, window, routerView, {1000, 720});
    ASSERT_TRUE(view);

    // An item that does not exist counts as hidden, so the checks for hidden items also hold when
    // the page never created them.
    auto visible = [&](const char* name) {
        QQuickItem* item = test::findItem(view.get(), QString::fromLatin1(name));
        return item && item->isVisible();
    };
    ASSERT_TRUE(processUntil([&] { return visible("splashLoading"); }, std::chrono::seconds(5)));
    EXPECT_FALSE(visible("splashError"));

    ASSERT_TRUE(processUntil([&] { return visible("splashError"); }, std::chrono::seconds(10)));
    EXPECT_FALSE(visible("splashLoading"));
    EXPECT_FALSE(visible("signInButton"));
    ASSERT_TRUE(visible("offlineButton"));
    // The page is dark in either theme, and so must its text not be.
    ThemeState::of(engine)->apply(AppTheme::light());
    QQuickItem* message = test::findItem(view.get(), QStringLiteral("errorMessage"));
    ASSERT_TRUE(message);
    // Lightness runs from 0 for black to 1 for white: #F0F0F0 gives about 0.94 and passes, a mid
    // grey #808080 about 0.50 and fails.
    EXPECT_GT(message->property("color").value<QColor>().lightnessF(), 0.8);
    QQuickItem* offline = test::findItem(view.get(), QStringLiteral("offlineButton"));
    EXPECT_EQ(offline->property("text").toString(), QStringLiteral("Continuer hors ligne"));
    // Emits the button's signal by name, without a mouse event; the route has changed by the time
    // the call returns.
    QMetaObject::invokeMethod(offline, "clicked");
    EXPECT_EQ(router->location(), QLatin1String("/home"));
    // The view is let go while the window and the engine still exist.
    test::releaseView(view, window);
}

}  // namespace
}  // namespace vorelune
