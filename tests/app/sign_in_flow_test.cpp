#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <QList>
#include <QUrl>
#include <QUrlQuery>
#include <memory>
#include <optional>

#include "app.h"
#include "app_screens.h"
#include "core/navigation/app_router.h"
#include "core/settings/auth_token_provider.h"
#include "core/settings/settings_repository.h"
#include "core/settings/settings_repository_provider.h"
#include "core/utils/clock.h"
#include "core/utils/clock_provider.h"
#include "core/utils/url_launcher.h"
#include "features/auth/presentation/login_screen_model.h"
#include "features/auth/providers/sso_provider.h"
#include "features/settings/presentation/settings_screen_model.h"
#include "shared/views/app_shell.h"
#include "shared/views/router_view.h"
#include "shared/views/update_actions.h"
#include "support/app_root_fixture.h"
#include "support/async.h"
#include "support/demo_server_harness.h"
#include "support/fake_preferences_store.h"
#include "support/recording_url_launcher.h"

namespace vorelune {
namespace {

// The app's root over the real settings (a fresh profile pointed at the demo
// server), signed out, on a virtual clock that the test moves for the poll.
class SignInFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(demo.start({QStringLiteral("--auto-approve")}));
        store.seed(QStringLiteral("server_url"), demo.baseUrl());
        container = std::make_unique<di::Container>(std::vector<di::Override>{
            di::overrideWithValue(settingsRepositoryProvider, settings),
            di::overrideWithValue(clockProvider, std::shared_ptr<Clock>(clock)),
            di::overrideWithValue(urlLauncherProvider, std::shared_ptr<UrlLauncher>(browser)),
            test::noUpdateStore(),
        });
        app = std::make_unique<VoreluneApp>(*container, appScreens());
    }
    void TearDown() override {
        app.reset();
        container.reset();
        // A request that failed while the app went (a slow machine gets there
        // first) waits for its retry on this clock: let each wake, find its
        // client closed and end, rather than stay suspended past the test.
        for (int round = 0; round < 50 && clock->pendingTimers() > 0; ++round) {
            clock->advanceToNext();
            test::processUntil([] { return false; }, std::chrono::milliseconds(20));
        }
    }

    AppRouter& router() const { return *app->routerView()->router(); }
    QObject* topModel() const { return test::topModelOf(*app); }

    // The profile outlives the server: stopping the server ends requests still
    // under way, and their failure paths read the settings.
    test::FakePreferencesStore store;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<SettingsRepository> settings =
        std::make_shared<SettingsRepository>(store, *clock);
    test::DemoServerHarness demo;
    // The system browser: remembers the page it was asked to open.
    std::shared_ptr<test::RecordingLauncher> browser = std::make_shared<test::RecordingLauncher>();
    std::unique_ptr<di::Container> container;
    std::unique_ptr<VoreluneApp> app;
};

TEST_F(SignInFlowTest, SignInThroughTheBrowserLandsHomeAndSignOutLandsOnLogin) {
    // Signed out, the router sends the user to the login screen.
    ASSERT_EQ(router().location(), QStringLiteral("/login"));
    auto* login = qobject_cast<LoginScreenModel*>(topModel());
    ASSERT_TRUE(login);
    EXPECT_EQ(login->serverLabel(), QStringLiteral("Serveur : ") + demo.baseUrl());

    login->startSso();
    ASSERT_TRUE(test::processUntil([&] { return !browser->launched.isEmpty(); }));
    const QUrl page = browser->launched.first();
    EXPECT_EQ(page.scheme(), QStringLiteral("http"));
    EXPECT_EQ(page.port(), demo.port());
    EXPECT_EQ(page.path(), QStringLiteral("/sso/authorize"));
    const QString state = QUrlQuery(page).queryItemValue(QStringLiteral("state"));
    EXPECT_EQ(state.size(), 48);
    // What the browser would show.
    const auto shown = demo.get(page.path() + QStringLiteral("?") + page.query());
    EXPECT_EQ(shown.status, 200);
    EXPECT_TRUE(shown.body.contains("Se connecter"));
    EXPECT_TRUE(login->busy());

    // The first poll gets the tokens (the server approves on its own): the
    // router is rebuilt and the splash screen leads home.
    const auto firstRouter = app->routerView()->router();
    clock->advance(SsoController::kPollInterval);
    ASSERT_TRUE(test::processUntil([&] { return router().location() == QLatin1String("/home"); },
                                   std::chrono::seconds(20)));
    EXPECT_NE(app->routerView()->router(), firstRouter);
    EXPECT_EQ(container->read(ssoProvider).phase, SsoPhase::done);
    EXPECT_FALSE(container->read(requireLoginProvider));
    ASSERT_TRUE(settings->authToken());
    EXPECT_FALSE(settings->authToken()->isEmpty());
    EXPECT_TRUE(settings->refreshToken());

    // The sign-in calls carried no credentials; the bootstrap document was
    // fetched with the new session.
    const auto requests = demo.requests();
    bool bootstrapWithToken = false;
    for (const auto& request : requests) {
        const std::string path = request.value("path", std::string());
        const bool authorization = request.value("authorization", false);
        if (path.find("/sso/") != std::string::npos) {
            EXPECT_FALSE(authorization) << path;
        }
        if (path == "/api/vorelune/apps/v2/bootstrap" && authorization) {
            bootstrapWithToken = true;
        }
    }
    EXPECT_TRUE(bootstrapWithToken) << requests.dump();

    // Signing out from the settings screen lands on "/login" again, with the
    // session gone and the server address kept.
    router().go(QStringLiteral("/settings"));
    ASSERT_TRUE(test::processUntil([&] { return qobject_cast<SettingsScreenModel*>(topModel()); }));
    auto* profile = qobject_cast<SettingsScreenModel*>(topModel());
    profile->_logout();
    ASSERT_TRUE(test::processUntil([&] { return router().location() == QLatin1String("/login"); }));
    EXPECT_TRUE(qobject_cast<LoginScreenModel*>(topModel()));
    EXPECT_FALSE(settings->authToken());
    EXPECT_FALSE(settings->refreshToken());
    EXPECT_EQ(settings->serverUrl(), demo.baseUrl());
}

}  // namespace
}  // namespace vorelune
