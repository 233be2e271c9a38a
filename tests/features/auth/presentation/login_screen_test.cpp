/*
 * Drives the login page's view model, and in the last test the QML page itself, against a loopback
 * server and a virtual clock. A test puts its values in the store and its answers on the server,
 * then calls open(), which builds the container if there is none yet, the router, and the model
 * over both. Seeding therefore comes before open(). After a press the outcome is read from the
 * sign-in state, the stored values, the router's location and the server's request counts.
 */
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include "app_screens.h"
#include "core/api/http_client_provider.h"
#include "core/build_config.h"
#include "core/navigation/app_routes.h"
#include "core/settings/auth_token_provider.h"
#include "features/auth/presentation/login_screen_model.h"
#include "features/auth/sso_test_fixture.h"
#include "shared/views/qml_view_helpers.h"
#include "shared/views/router_view.h"
#include "shared/views/view_url.h"
#include "support/http_test_helpers.h"

namespace vorelune {
namespace {

using test::LoopbackServer;
using test::Reply;

// The tests seed, remove and count writes under this one key.
const QString kServerKey = QStringLiteral("server_url");

// The login page's view model over the app's container, a virtual clock and
// a loopback server, signed out, with a real router at "/login".
class LoginScreenTest : public test::SsoTest {
protected:
    // By default a start succeeds and each poll is told "pending", so a started flow stays in the
    // waiting phase until a test swaps the status answer.
    void SetUp() override {
        SsoTest::SetUp();
        server.on("GET", kStart, startAnswer());
        server.on("GET", kStatus, envelope({{"status", "pending"}}));
    }
    void TearDown() override {
        // The model was built over the container, so it goes before the base fixture tears down.
        login.reset();
        SsoTest::TearDown();
    }

    // Keeps a container the test has already made, so providers set on it beforehand survive.
    // Tests that expect to end on "/" pass false; with true, a signed-out user who leaves the page
    // lands on "/login" again.
    void open(bool requireLogin = true) {
        if (!container) {
            makeContainer();
        }
        router = buildAppRouter(requireLogin);
        router->go(QStringLiteral("/login"));
        login = std::make_unique<LoginScreenModel>(*container, router);
    }

    // Presses the main button and waits until the sign-in has started.
    void press() {
        // Awaiting the start means the phase is settled on return, as waiting or as an error. A
        // failed ASSERT here returns from press() alone; the calling test goes on.
        test::await(login->_startSso());
        ASSERT_NE(state().phase, SsoPhase::connecting);
    }

    // An absent key gives nullopt, which keeps "nothing stored" apart from a stored blank text.
    std::optional<QString> storedServer() const {
        const auto it = store.values().find(kServerKey);
        if (it == store.values().end()) {
            return std::nullopt;
        }
        return std::get<QString>(it->second);
    }
    // Counts over the store's whole write log, which runs on from case to case, so callers compare
    // a count taken before with one taken after.
    int serverWrites() const {
        int writes = 0;
        for (const auto& write : store.writes()) {
            writes += write.key == kServerKey ? 1 : 0;
        }
        return writes;
    }

    // Shared with the model, so a test can read the location after the model has navigated.
    std::shared_ptr<AppRouter> router;
    std::unique_ptr<LoginScreenModel> login;
};

// A save needs both the tick and an address that is not blank and differs from the stored one once
// trimmed. The first three cases each miss one of these; the last meets them all.
TEST_F(LoginScreenTest, TheServerAddressIsSavedOnlyWhenTickedAndChanged) {
    LoopbackServer other;
    // Both servers can start a flow, so the request counts tell which one the press went to.
    other.on("GET", kStart, startAnswer());
    struct Case {
        const char* name;
        bool ticked;
        QString text;
        bool saved;
    };
    // "changed" has to stay last: the request count of the second server runs on through the loop,
    // and the other cases expect it to be 0.
    const Case cases[] = {
        {"unticked", false, other.baseUrl(), false},
        {"same after trimming", true, QStringLiteral("  ") + server.baseUrl() + QStringLiteral(" "),
         false},
        {"blank", true, QStringLiteral("   "), false},
        {"changed", true, QStringLiteral(" ") + other.baseUrl() + QStringLiteral("  "), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the starting address back for each case.
        store.seed(kServerKey, server.baseUrl());
        // A session still stored (the login flag raised over it) belongs to
        // the server it came from.
        store.seed(QStringLiteral("auth_token"), QStringLiteral("access-1"));
        store.seed(QStringLiteral("refresh_token"), QStringLiteral("refresh-1"));
        // Makes open() build a new container over the values just seeded.
        container.reset();
        open();
        // Read before the press, so that a different client afterwards shows the provider was
        // rebuilt.
        const auto clientBefore = container->read(httpClientProvider);
        login->setChangeServer(c.ticked);
        login->setServerText(c.text);
        const int writesBefore = serverWrites();
        press();
        EXPECT_EQ(state().phase, SsoPhase::waiting);
        const bool rebuilt = container->read(httpClientProvider) != clientBefore;
        EXPECT_EQ(rebuilt, c.saved);
        EXPECT_EQ(serverWrites() - writesBefore, c.saved ? 1 : 0);
        // A new address drops both stored tokens; an unchanged one leaves the session alone.
        EXPECT_EQ(settings->authToken().has_value(), !c.saved);
        EXPECT_EQ(settings->refreshToken().has_value(), !c.saved);
        if (c.saved) {
            // The text was typed with spaces around it, yet the stored value has none.
            EXPECT_EQ(storedServer(), other.baseUrl());
            EXPECT_EQ(other.requestCount("GET", kStart), 1);
            EXPECT_EQ(login->serverLabel(), QStringLiteral("Serveur : ") + other.baseUrl());
        } else {
            EXPECT_EQ(storedServer(), server.baseUrl());
            EXPECT_EQ(other.requestCount("GET", kStart), 0);
        }
        sso().reset();
    }
}

// The field shows the stored text untouched, while the label shows it trimmed. A stored text of
// spaces leaves the label with the default address's host, but a missing one gives the whole
// default address.
TEST_F(LoginScreenTest, TheFieldAndLabelShowTheStoredAddress) {
    const QString defaultUrl = QString::fromUtf8(build::kDefaultServerUrl);
    const QString defaultHost = QUrl(defaultUrl).host();
    // With an empty host the "blank" case would prove nothing.
    ASSERT_FALSE(defaultHost.isEmpty());
    struct Case {
        const char* name;
        std::optional<QString> stored;
        QString field;
        QString label;
    };
    const Case cases[] = {
        {"nothing stored", std::nullopt, defaultUrl, defaultUrl},
        {"blank", QStringLiteral("   "), QStringLiteral("   "), defaultHost},
        {"padded", QStringLiteral(" http://music.local:8080/ "),
         QStringLiteral(" http://music.local:8080/ "), QStringLiteral("http://music.local:8080/")},
        {"no scheme", QStringLiteral("music.local"), QStringLiteral("music.local"),
         QStringLiteral("music.local")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case needs the key gone, and no case may inherit the address of the one
        // before.
        test::await(store.remove(kServerKey));
        if (c.stored) {
            store.seed(kServerKey, *c.stored);
        }
        container.reset();
        open();
        EXPECT_EQ(login->serverText(), c.field);
        EXPECT_EQ(login->serverLabel(), QStringLiteral("Serveur : ") + c.label);
        EXPECT_EQ(login->serverFieldHint(), defaultUrl);
        EXPECT_FALSE(login->changeServer());
    }
}

TEST_F(LoginScreenTest, WhileWaitingTheButtonIsBusyAndBackStopsTheWait) {
    // The delay holds the flow in the connecting phase long enough for a second press to fall into
    // it.
    server.on("GET", kStart, startAnswer().delayHeaders(std::chrono::milliseconds(100)));
    open();
    EXPECT_FALSE(login->busy());
    EXPECT_EQ(login->buttonText(), QStringLiteral("Connexion avec Tavik"));
    int changes = 0;
    QObject::connect(login.get(), &LoginScreenModel::changed, [&] { ++changes; });

    // Unlike press(), this returns without waiting for the answer, so the busy state can be
    // checked at once.
    login->startSso();
    EXPECT_TRUE(login->busy());
    EXPECT_EQ(login->buttonText(), QStringLiteral("En attente du navigateur…"));
    // A second press while connecting changes nothing.
    login->startSso();
    ASSERT_TRUE(test::processUntil([&] { return state().phase == SsoPhase::waiting; }));
    EXPECT_TRUE(login->busy());
    EXPECT_EQ(login->buttonText(), QStringLiteral("En attente du navigateur…"));
    EXPECT_EQ(server.requestCount("GET", kStart), 1);
    // At least one signal for connecting and one for waiting.
    EXPECT_GE(changes, 2);
    tick();

    // Raised by hand, so that back() has a flag to lower.
    container->read(requireLoginProvider.notifier()).setState(true);
    login->back();
    EXPECT_EQ(state(), SsoState{});
    EXPECT_FALSE(login->busy());
    EXPECT_FALSE(sso().polling());
    EXPECT_FALSE(container->read(requireLoginProvider));
    // Signed out: the splash screen sends the user straight back here.
    EXPECT_EQ(router->location(), QLatin1String("/login"));
    clock->advance(std::chrono::seconds(10));
    // The one request is the poll from the tick above; the time that passed after back() added
    // none.
    EXPECT_EQ(server.requestCount("GET", kStatus), 1);
}

// The token is seeded before the container is made, and open() then keeps that container, so the
// raised flag is still there when back() runs.
TEST_F(LoginScreenTest, BackWithASessionGoesToTheSplashScreen) {
    store.seed(QStringLiteral("auth_token"), QStringLiteral("access-0"));
    makeContainer();
    container->read(requireLoginProvider.notifier()).setState(true);
    open(false);
    login->back();
    EXPECT_FALSE(container->read(requireLoginProvider));
    EXPECT_EQ(router->location(), QLatin1String("/"));
}

TEST_F(LoginScreenTest, AfterExpiryTheButtonStartsANewFlow) {
    open();
    press();
    // Runs kMaxPolls + 1 times: with 60 polls allowed, ticks 1 to 60 each poll and the 61st
    // expires the flow.
    for (int poll = 0; poll <= SsoController::kMaxPolls; ++poll) {
        tick();
    }
    EXPECT_FALSE(login->busy());
    EXPECT_EQ(login->buttonText(), QStringLiteral("Connexion avec Tavik"));
    EXPECT_EQ(login->error(), QStringLiteral("SSO expiré, réessaie."));

    press();
    EXPECT_TRUE(login->busy());
    EXPECT_TRUE(login->error().isEmpty());
    const auto starts = server.requests("GET", kStart);
    ASSERT_EQ(starts.size(), 2);
    // Each flow draws its own state value, also after an expiry.
    EXPECT_NE(starts[0].queryValue(QStringLiteral("state")),
              starts[1].queryValue(QStringLiteral("state")));
}

TEST_F(LoginScreenTest, ASignInThatEndsGoesToTheSplashScreenOnce) {
    open(false);
    press();
    int navigations = 0;
    // Connected after open(), so its move to "/login" is not counted.
    QObject::connect(router.get(), &AppRouter::changed, [&] { ++navigations; });
    server.on("GET", kStatus, envelope({{"access_token", "access-1"}}));
    tick();
    EXPECT_EQ(state().phase, SsoPhase::done);
    EXPECT_EQ(router->location(), QLatin1String("/"));
    EXPECT_EQ(navigations, 1);

    // A page opened later (signed out since) stays, though the flow is done.
    router->go(QStringLiteral("/login"));
    // The new model finds the phase already done. Just the change to done navigates, not a phase
    // met at construction; otherwise the user could not stay on the page.
    login = std::make_unique<LoginScreenModel>(*container, router);
    EXPECT_EQ(router->location(), QLatin1String("/login"));
    EXPECT_FALSE(login->busy());
}

// Does without open(): the page comes up through appScreens() and the router view, and the
// fixture's own model stays empty.
TEST_F(LoginScreenTest, ThePageBindsToItsModel) {
    makeContainer();
    router = buildAppRouter(true);
    QQmlEngine engine;
    test::prepareEngine(engine);
    QQuickWindow window;
    RouterView routerView(*container, router, appScreens());
    std::unique_ptr<QQuickItem> view = test::showPages(engine, window, routerView, {800, 720});
    ASSERT_TRUE(view);

    // Looks the item up anew at each call and gives null until the page has loaded, which the wait
    // below relies on.
    auto item = [&](const char* name) {
        return test::findItem(view.get(), QString::fromLatin1(name));
    };
    ASSERT_TRUE(test::processUntil([&] { return item("signInButton") != nullptr; }));
    QQuickItem* button = item("signInButton");
    QQuickItem* field = item("serverField");
    QQuickItem* box = item("changeServerBox");
    ASSERT_TRUE(field && box && item("backButton") && item("signInError"));
    EXPECT_EQ(button->property("text").toString(), QStringLiteral("Connexion avec Tavik"));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(item("signInError")->isVisible());
    EXPECT_FALSE(field->isVisible());
    EXPECT_EQ(box->property("text").toString(), QStringLiteral("Changer de serveur"));
    EXPECT_EQ(item("serverLabel")->property("text").toString(),
              QStringLiteral("Serveur : ") + server.baseUrl());

    // Ticking the box shows the field with the stored address.
    QMetaObject::invokeMethod(box, "toggle");
    // toggle() called from code flips the box without the signal that a user's click would send,
    // so the signal is raised by hand.
    QMetaObject::invokeMethod(box, "toggled");
    ASSERT_TRUE(test::processUntil([&] { return field->isVisible(); }));
    EXPECT_EQ(field->property("text").toString(), server.baseUrl());
    EXPECT_EQ(field->property("placeholderText").toString(),
              QString::fromUtf8(build::kDefaultServerUrl));

    // Busy, then the error under the button.
    server.on("GET", kStart, envelope(Json::object()));
    QMetaObject::invokeMethod(button, "clicked");
    // Checked before any event is processed: the click itself must disable the button. The answer
    // set above has no page address, so the start then fails.
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->property("text").toString(), QStringLiteral("En attente du navigateur…"));
    ASSERT_TRUE(test::processUntil([&] { return item("signInError")->isVisible(); }));
    EXPECT_EQ(item("signInError")->property("text").toString(),
              QStringLiteral("Impossible de démarrer le SSO."));
    EXPECT_TRUE(button->isEnabled());
    // Runs while the engine, the window and the router view still exist.
    test::releaseView(view, window);
}

}  // namespace
}  // namespace vorelune
