#include <gtest/gtest.h>

#include <QString>
#include <chrono>
#include <string>

#include "app/app_flow_fixture.h"
#include "core/settings/auth_token_provider.h"
#include "core/utils/url_launcher.h"
#include "features/auth/data/sso_repository.h"
#include "features/auth/presentation/login_screen_model.h"
#include "features/settings/presentation/settings_screen_model.h"
#include "support/async.h"
#include "support/loopback_server.h"
#include "support/recording_url_launcher.h"

namespace vorelune {
namespace {

using namespace std::chrono_literals;
using ServerChangeFlowTest = test::AppFlowTest;

// Signed in to the demo server, the listener changes the address under
// "Profil" and presses "Enregistrer". Another path on the same server keeps
// the session. Another server gets nothing of it, neither the bearer nor the
// refresh token, even when it answers everything with 401 (which would ask for
// a refresh), and the app lands on that server's login screen.
TEST_F(ServerChangeFlowTest, AnotherServersAddressSignsOutAndGetsNothingOfTheSession) {
    test::LoopbackServer other;
    other.on("*", QStringLiteral("/*"), test::Reply::empty(401));
    auto browser = std::make_shared<test::RecordingLauncher>();
    startApp({di::overrideWithValue(urlLauncherProvider, std::shared_ptr<UrlLauncher>(browser))});
    ASSERT_TRUE(test::processUntil([&] { return shell() != nullptr; }, 20s));
    const QString refreshToken = *settings->refreshToken();

    router().go(QStringLiteral("/settings"));
    SettingsScreenModel* profile = nullptr;
    ASSERT_TRUE(test::processUntil(
        [&] { return (profile = qobject_cast<SettingsScreenModel*>(test::topModelOf(*app))); }));

    // A trailing slash is the same server: still signed in, still here.
    profile->setServerText(demo.baseUrl() + QStringLiteral("/"));
    test::await(profile->saveServerUrl());
    EXPECT_EQ(router().location(), QStringLiteral("/settings"));
    EXPECT_TRUE(settings->authToken());
    EXPECT_FALSE(container->read(requireLoginProvider));

    // Another port of the same host is another server.
    profile->setServerText(QStringLiteral(" ") + other.baseUrl() + QStringLiteral(" "));
    profile->_saveServerUrl();
    ASSERT_TRUE(test::processUntil([&] { return router().location() == QLatin1String("/login"); }));
    EXPECT_FALSE(settings->authToken());
    EXPECT_FALSE(settings->refreshToken());
    EXPECT_EQ(settings->serverUrl(), other.baseUrl());
    auto* login = qobject_cast<LoginScreenModel*>(test::topModelOf(*app));
    ASSERT_TRUE(login);
    EXPECT_EQ(login->serverLabel(), QStringLiteral("Serveur : ") + other.baseUrl());

    // "Accueil" leads back to the login screen.
    router().go(QStringLiteral("/home"));
    EXPECT_EQ(router().location(), QStringLiteral("/login"));

    // Signing in goes to the new server, without credentials.
    login->startSso();
    ASSERT_TRUE(test::processUntil(
        [&] { return other.requestCount("GET", SsoRepository::kStartPath) >= 1; }, 10s));
    ASSERT_TRUE(test::processUntil([&] { return !login->busy(); }, 10s));
    EXPECT_EQ(login->error(), SsoController::kStartFailed);
    EXPECT_TRUE(browser->launched.isEmpty());
    for (const auto& request : other.requests()) {
        SCOPED_TRACE(request.method.toStdString() + " " + request.path.toStdString());
        EXPECT_FALSE(request.headers.contains("Authorization"));
        EXPECT_FALSE(request.body.contains(refreshToken.toUtf8()));
        EXPECT_FALSE(request.target.contains(refreshToken.toUtf8()));
    }
    EXPECT_EQ(other.requestCount("POST", QStringLiteral("/api/auth/refresh")), 0);
    EXPECT_EQ(router().location(), QStringLiteral("/login"));
}

}  // namespace
}  // namespace vorelune
