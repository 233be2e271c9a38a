/*
 * Runs the sign-in controller against loopback servers, from the start request through the browser
 * launch and the polls to the stored session. A start draws a random state value, asks the server
 * for a page address and hands it to a recording launcher; from then on the virtual clock drives
 * the polls, which repeat the same state value. A flow ends with tokens, an expiry, a reset, a
 * changed server address or a store that cannot write, and the tests check the resulting state,
 * store and request counts. A flow in progress ignores another start(), so tests that loop over
 * cases call reset() or make a new container between them.
 */
#include "features/auth/providers/sso_provider.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <functional>
#include <mutex>
#include <optional>

#include "core/api/http_client_provider.h"
#include "core/api/session_actions.h"
#include "core/settings/auth_token_provider.h"
#include "core/settings/preferences_store.h"
#include "features/bootstrap/providers/bootstrap_provider.h"
#include "sso_test_fixture.h"
#include "support/http_test_helpers.h"
#include "support/test_certificate.h"
#include "support/tls_loopback_server.h"

namespace vorelune {
namespace {

using test::LoopbackServer;
using test::Reply;
using test::SsoTest;

// The same message covers an unreachable server, an unusable answer and a session that could not
// be stored.
const QString kStartFailed = QStringLiteral("Impossible de démarrer le SSO.");

// A state value is 24 random bytes written as 48 hex digits. The first scripted draw is the bytes
// 0 to 23, so byte 0 must give "00", byte 10 "0a" and byte 23 "17"; dropped zeros or capitals
// would show.
TEST_F(SsoTest, EachStartDrawsA48DigitStateAndAsksForTheBrowserPage) {
    QByteArray low;
    for (int i = 0; i < 24; ++i) {
        low.append(static_cast<char>(i));
    }
    // Two scripted draws for four flows: the last two flows get theirs from the system's
    // generator.
    auto random = std::make_shared<test::ScriptedSecureRandom>(
        std::vector<QByteArray>{low, QByteArray(24, static_cast<char>(0xAB))});
    makeContainer(
        {di::overrideWithValue(secureRandomProvider, std::shared_ptr<SecureRandom>(random))});
    server.on("GET", kStart, startAnswer());
    const QRegularExpression hex48(QStringLiteral("^[0-9a-f]{48}$"));

    QStringList states;
    for (int flow = 0; flow < 4; ++flow) {
        startFlow();
        EXPECT_EQ(state().phase, SsoPhase::waiting);
        // The server keeps the requests of earlier flows, so the newest is the one to look at.
        const auto request = server.requests("GET", kStart).last();
        states.append(request.queryValue(QStringLiteral("state")));
        EXPECT_TRUE(hex48.match(states.last()).hasMatch()) << states.last().toStdString();
        EXPECT_EQ(request.queryValue(QStringLiteral("platform")), SsoController::platformName());
        EXPECT_TRUE(request.header("authorization").isEmpty());
        // Back to idle, because a start() while waiting is ignored.
        sso().reset();
    }
    // Leading zeros kept, lower case.
    EXPECT_EQ(states[0], QStringLiteral("000102030405060708090a0b0c0d0e0f1011121314151617"));
    EXPECT_EQ(states[1], QStringLiteral("ab").repeated(24));
    // Then the system's generator: a new value every time.
    EXPECT_NE(states[2], states[3]);
    EXPECT_EQ(launcher->launched.size(), 4);
    EXPECT_EQ(launcher->launched.first(), QUrl(server.url("/sso/authorize?state=x")));
}

// A start() during connecting or waiting returns without a request of its own, so one page is
// opened and one state value is in use.
TEST_F(SsoTest, PressingTwiceQuicklyStartsOneFlow) {
    makeContainer();
    server.on("GET", kStart, startAnswer().delayHeaders(std::chrono::milliseconds(100)));
    // A QCoro task runs at once up to its first suspension, so the phase is already connecting
    // before the second call and before any event is processed.
    auto first = sso().start();
    auto second = sso().start();
    EXPECT_EQ(state().phase, SsoPhase::connecting);
    test::await(std::move(second));
    test::await(std::move(first));
    EXPECT_EQ(state().phase, SsoPhase::waiting);
    // While waiting, too.
    test::await(sso().start());
    EXPECT_EQ(server.requestCount("GET", kStart), 1);
    EXPECT_EQ(launcher->launched.size(), 1);
}

TEST_F(SsoTest, OnlyAWebPageFromAUsableAnswerReachesTheBrowser) {
    struct Case {
        const char* name;
        Reply reply;
        std::optional<QString> opened;  // none: the start fails
    };
    const QString page = server.url("/sso/authorize?state=x");
    const std::string pageText = page.toStdString();
    // "authorize_url" wins, and "url" counts when the first is missing or null. A first value of
    // the wrong type, such as 42, fails the start even with a good "url" beside it. The address
    // must also parse, be http or https and name a host.
    const Case cases[] = {
        {"authorize_url", envelope({{"authorize_url", pageText}}), page},
        {"url alone", envelope({{"url", pageText}}), page},
        {"null authorize_url", envelope({{"authorize_url", nullptr}, {"url", pageText}}), page},
        {"authorize_url first",
         envelope({{"url", "https://other.example/"}, {"authorize_url", pageText}}), page},
        {"numeric authorize_url", envelope({{"authorize_url", 42}, {"url", pageText}}),
         std::nullopt},
        {"empty", envelope({{"authorize_url", ""}}), std::nullopt},
        {"no URL (SSO off)", envelope(Json::object()), std::nullopt},
        {"array", envelope(Json::array({pageText})), std::nullopt},
        {"javascript", envelope({{"authorize_url", "javascript:alert(1)"}}), std::nullopt},
        {"file", envelope({{"authorize_url", "file:///etc/passwd"}}), std::nullopt},
        {"custom scheme", envelope({{"authorize_url", "vorelune://sso?state=x"}}), std::nullopt},
        {"no host", envelope({{"authorize_url", "https:///sso"}}), std::nullopt},
        {"malformed", envelope({{"authorize_url", "http://exa mple.com/%zz"}}), std::nullopt},
        {"server error", Reply::empty(500), std::nullopt},
        {"refused by the envelope", Reply::json({{"ok", false}, {"error", "sso_disabled"}}),
         std::nullopt},
    };
    makeContainer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The launcher's list and the phase carry over from case to case, so both are cleared
        // before each start.
        launcher->launched.clear();
        sso().reset();
        server.on("GET", kStart, c.reply);
        startFlow();
        if (c.opened) {
            EXPECT_EQ(state().phase, SsoPhase::waiting);
            EXPECT_FALSE(state().error.has_value());
            ASSERT_EQ(launcher->launched.size(), 1);
            EXPECT_EQ(launcher->launched.first(), QUrl(*c.opened));
            EXPECT_TRUE(sso().polling());
        } else {
            EXPECT_EQ(state().phase, SsoPhase::error);
            // Whatever was wrong with the answer, the user gets the same message, nothing is
            // opened and no polling begins.
            EXPECT_EQ(state().error, kStartFailed);
            EXPECT_TRUE(launcher->launched.isEmpty());
            EXPECT_FALSE(sso().polling());
        }
    }
}

TEST_F(SsoTest, AnUnreachableServerFailsTheStartWithoutRaisingTheLoginFlag) {
    store.seed(QStringLiteral("server_url"), test::unreachableBaseUrl());
    makeContainer();
    // Jumps the client's retry waits after each refused connection.
    const auto run =
        test::runOnVirtualTime(*clock, [](SsoController& controller) -> QCoro::Task<int> {
            // The controller comes in as a parameter because parameters are kept in the
            // coroutine's frame, while captures would live in the temporary lambda.
            co_await controller.start();
            co_return 0;
        }(sso()));
    // A failed start is reported through the state; start() itself does not throw.
    EXPECT_FALSE(run.error);
    EXPECT_EQ(state().phase, SsoPhase::error);
    EXPECT_EQ(state().error, kStartFailed);
    EXPECT_FALSE(container->read(requireLoginProvider));
    // A new press starts again, error cleared while connecting.
    store.seed(QStringLiteral("server_url"), server.baseUrl());
    // The client was built for the old address and seeding changes the store alone, so the
    // provider is invalidated to have the next read build one for the new address.
    container->invalidate(httpClientProvider);
    server.on("GET", kStart, startAnswer());
    std::vector<SsoState> seen;
    auto subscription = container->listen(
        ssoProvider,
        [&](const std::optional<SsoState>&, const SsoState& next) { seen.push_back(next); });
    startFlow();
    // Exactly two changes: from the error to connecting, which already clears the message, then to
    // waiting.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (SsoState{SsoPhase::connecting, std::nullopt}));
    EXPECT_EQ(seen[1], (SsoState{SsoPhase::waiting, std::nullopt}));
}

// The server still answers with a good page, but the flow was reset in the meantime, so the answer
// is dropped and the idle state stays.
TEST_F(SsoTest, ResetWhileConnectingLeavesTheBrowserClosed) {
    makeContainer();
    server.on("GET", kStart, startAnswer().delayHeaders(std::chrono::milliseconds(100)));
    auto flow = sso().start();
    // Called while the start request is still unanswered, thanks to the delay.
    sso().reset();
    test::await(std::move(flow));
    EXPECT_EQ(state(), SsoState{});
    EXPECT_TRUE(launcher->launched.isEmpty());
    EXPECT_FALSE(sso().polling());
}

// Holding the store's writes freezes the flow between receiving the tokens and storing them.
// Anything rebuilt in that gap would read the old session, so both watchers must stay silent until
// the writes are released.
TEST_F(SsoTest, TheTokensAreStoredBeforeTheClientAndTokenAreRebuilt) {
    makeContainer();
    // The answer below brings no refresh token, so this old one must be gone at the end and not be
    // paired with the new access token.
    store.seed(QStringLiteral("refresh_token"), QStringLiteral("old-refresh"));
    container->read(requireLoginProvider.notifier()).setState(true);
    server.on("GET", kStart, startAnswer());
    server.on("GET", QStringLiteral("/api/vorelune/apps/v2/bootstrap"), envelope(Json::object()));
    // No "expires_in", no "refresh_token".
    server.on("GET", kStatus, envelope({{"access_token", "access-1"}}));

    // What a watcher found when it was called. A count of 0 held writes shows that the storing was
    // over by then.
    struct Seen {
        std::optional<QString> token;
        int heldWrites = -1;
    };
    // Both stay empty until their watcher fires, which the checks during the hold depend on.
    std::optional<Seen> tokenRebuilt;
    std::optional<Seen> clientRebuilt;
    auto tokenWatch =
        container->listen(authTokenProvider, [&](const auto&, const std::optional<QString>& next) {
            tokenRebuilt = Seen{next, store.heldWrites()};
        });
    auto clientWatch = container->listen(httpClientProvider, [&](const auto&, const auto&) {
        // The client carries no token to compare, so the stored one is read at the moment of the
        // rebuild.
        clientRebuilt = Seen{settings->authToken(), store.heldWrites()};
    });
    // The callback does nothing; listening is what sets off the first fetch, awaited next, and
    // keeps the provider in use so that a rebuild fetches again.
    auto bootstrapWatch = container->listen(bootstrapProvider, [](const auto&, const auto&) {});
    ASSERT_TRUE(test::processUntil(
        [&] { return server.requestCount("GET", "/api/vorelune/apps/v2/bootstrap") == 1; }));
    startFlow();

    store.holdWrites();
    clock->advance(SsoController::kPollInterval);
    // Once a write is held, the poll has been answered and the flow is stuck at storing.
    ASSERT_TRUE(test::processUntil([&] { return store.heldWrites() > 0; }));
    EXPECT_FALSE(tokenRebuilt);
    EXPECT_FALSE(clientRebuilt);
    EXPECT_EQ(state().phase, SsoPhase::waiting);
    // Polling stops before the tokens are stored, so no further poll goes out during a slow write,
    // although the phase still says waiting.
    EXPECT_FALSE(sso().polling());

    // The virtual clock does not move again before the expiry is checked, so this is also the time
    // at which the answer was handled.
    const qint64 pollMs = clock->nowMs();
    store.releaseWrites();
    ASSERT_TRUE(test::processUntil([&] { return state().phase == SsoPhase::done; }));
    ASSERT_TRUE(tokenRebuilt && clientRebuilt);
    EXPECT_EQ(tokenRebuilt->token, QStringLiteral("access-1"));
    EXPECT_EQ(tokenRebuilt->heldWrites, 0);
    EXPECT_EQ(clientRebuilt->token, QStringLiteral("access-1"));
    EXPECT_EQ(clientRebuilt->heldWrites, 0);
    EXPECT_FALSE(settings->refreshToken());
    // Without "expires_in" the session gets 900 seconds, which is 900,000 ms after the poll.
    EXPECT_EQ(settings->tokenExpiresAt()->toMSecsSinceEpoch(), pollMs + 900'000);
    // Stored as the session of the server the flow ran on.
    EXPECT_EQ(store.getString(QStringLiteral("token_origin")),
              QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
    EXPECT_FALSE(container->read(requireLoginProvider));
    EXPECT_FALSE(state().error);
    // The bootstrap document is fetched again for the new session.
    EXPECT_TRUE(test::processUntil([&] {
        // The first fetch was made before the sign-in, so a second one has to follow.
        return server.requestCount("GET", "/api/vorelune/apps/v2/bootstrap") >= 2 &&
               container->read(bootstrapProvider).isData();
    }));

    // Polling is over.
    clock->advance(std::chrono::seconds(10));
    settle();
    // Ten more seconds of virtual time bring no request beyond the poll that got the tokens.
    EXPECT_EQ(server.requestCount("GET", kStatus), 1);
    const auto poll = server.requests("GET", kStatus).first();
    EXPECT_TRUE(poll.header("authorization").isEmpty());
    EXPECT_EQ(poll.queryValue(QStringLiteral("state")),
              server.requests("GET", kStart).first().queryValue(QStringLiteral("state")));
}

// Failed requests, odd shapes and unusable tokens each use up one poll and leave the flow waiting,
// so a passing server fault does not end a sign-in.
TEST_F(SsoTest, AnyOtherStatusAnswerMeansNotYet) {
    makeContainer();
    server.on("GET", kStart, startAnswer());
    const std::pair<const char*, Reply> answers[] = {
        {"pending", envelope({{"status", "pending"}})},
        {"blank token", envelope({{"access_token", "   "}, {"refresh_token", "r"}})},
        {"numeric token", envelope({{"access_token", 12345}})},
        {"array", envelope(Json::array({{{"access_token", "in-an-array"}}}))},
        {"string", envelope("access_token")},
        {"bare array", Reply::json(Json::array())},
        {"500", Reply::empty(500)},
        {"garbage", Reply::text("{not json", 200, "application/json")},
        {"refused by the envelope", Reply::json({{"ok", false}, {"error", "unknown_state"}})},
        {"401", Reply::empty(401)},
        {"dropped", Reply::dropBeforeAnswer()},
        {"gateway (retried)", Reply::empty(503)},
    };
    startFlow();
    int poll = 0;
    for (const auto& [name, reply] : answers) {
        SCOPED_TRACE(name);
        server.on("GET", kStatus, reply);
        tick();
        EXPECT_EQ(state().phase, SsoPhase::waiting);
        EXPECT_EQ(sso().pollCount(), ++poll);
    }
    // At least, not exactly: the client retries the 503 by itself, so one poll can make several
    // requests.
    EXPECT_GE(server.requestCount("GET", kStatus), poll);
    EXPECT_FALSE(settings->authToken());
    // None of these sent the user to sign in (they are there already).
    EXPECT_FALSE(container->read(requireLoginProvider));

    server.on("GET", kStatus,
              envelope({{"access_token", "access-2"},
                        {"refresh_token", "refresh-2"},
                        {"expires_in", "3600"}}));
    // The time at which the next poll will fire: now plus the wait of the next timer due. It is
    // taken before the tick moves the clock, and a timer must be pending for it.
    const qint64 pollMs = clock->nowMs() + clock->nextDueIn()->count();
    tick();
    EXPECT_EQ(state().phase, SsoPhase::done);
    EXPECT_EQ(settings->authToken(), QStringLiteral("access-2"));
    EXPECT_EQ(settings->refreshToken(), QStringLiteral("refresh-2"));
    // "expires_in" came as the text "3600" and is still read as seconds: 3,600,000 ms after the
    // poll.
    EXPECT_EQ(settings->tokenExpiresAt()->toMSecsSinceEpoch(), pollMs + 3'600'000);
}

// The limit is checked when a tick comes, before anything is sent: ticks 1 to 60 each send a
// request, the 61st sends none and ends the flow with the expiry message.
TEST_F(SsoTest, TheSixtyFirstTickExpiresAndANewStartCountsAgain) {
    makeContainer();
    server.on("GET", kStart, startAnswer());
    server.on("GET", kStatus, envelope({{"status", "pending"}}));
    startFlow();
    for (int poll = 1; poll <= SsoController::kMaxPolls; ++poll) {
        tick();
    }
    EXPECT_EQ(state().phase, SsoPhase::waiting);
    EXPECT_EQ(server.requestCount("GET", kStatus), 60);

    tick();
    EXPECT_EQ(state().phase, SsoPhase::error);
    EXPECT_EQ(state().error, QStringLiteral("SSO expiré, réessaie."));
    EXPECT_FALSE(sso().polling());
    EXPECT_EQ(server.requestCount("GET", kStatus), 60);

    // No reset() is needed here: a flow that ended in an error can be started again directly.
    startFlow();
    EXPECT_EQ(state().phase, SsoPhase::waiting);
    EXPECT_FALSE(state().error);
    EXPECT_EQ(sso().pollCount(), 0);
    const auto starts = server.requests("GET", kStart);
    ASSERT_EQ(starts.size(), 2);
    const QString fresh = starts[1].queryValue(QStringLiteral("state"));
    EXPECT_NE(fresh, starts[0].queryValue(QStringLiteral("state")));
    tick();
    EXPECT_EQ(sso().pollCount(), 1);
    // The polls of the new flow carry its own state value, not that of the expired one.
    EXPECT_EQ(server.requests("GET", kStatus).last().queryValue(QStringLiteral("state")), fresh);
}

// A poll is sent at each interval even if the one before is unanswered; otherwise one slow answer
// would hold up the whole sign-in.
TEST_F(SsoTest, PollsDoNotWaitForEachOther) {
    makeContainer();
    server.on("GET", kStart, startAnswer());
    // The first answer is slow; the second poll goes out meanwhile and wins.
    server.onSequence(
        "GET", kStatus,
        {envelope({{"status", "pending"}}).delayHeaders(std::chrono::milliseconds(300)),
         envelope({{"access_token", "access-3"}})});
    startFlow();
    clock->advance(SsoController::kPollInterval);
    // The first request must reach the server before the second goes out, so that the slow answer
    // goes to the first poll and the tokens to the second.
    ASSERT_TRUE(test::processUntil([&] { return server.requestCount("GET", kStatus) == 1; }));
    clock->advance(SsoController::kPollInterval);
    EXPECT_EQ(sso().pollCount(), 2);
    ASSERT_TRUE(test::processUntil([&] { return state().phase == SsoPhase::done; }));
    // Leaves time for the slow "pending" to arrive; it must not bring the phase back from done.
    settle();
    EXPECT_EQ(state().phase, SsoPhase::done);
    EXPECT_EQ(settings->authToken(), QStringLiteral("access-3"));
}

// A poll still waiting for the server when its flow ends brings nothing back
// when it answers: no session is stored, and a newer flow goes on.
TEST_F(SsoTest, APollThatAnswersAfterItsFlowEndedIsDropped) {
    LoopbackServer other;
    other.on("GET", kStart, startAnswer());
    other.on("GET", kStatus, envelope({{"access_token", "other-access"}}));
    // Each case has its own way of ending the flow while a poll is unanswered, and the state
    // expected afterwards.
    struct Case {
        const char* name;
        int pendingPolls;  // answered "pending" before the slow one
        std::function<void()> end;
        SsoState after;
    };
    // The functions look up sso() and the container when called, so they act on the ones made for
    // their own case.
    const Case cases[] = {
        {"Retour", 0, [&] { sso().reset(); }, SsoState{}},
        {"a new flow", 0,
         [&] {
             sso().reset();
             startFlow();
         },
         SsoState{SsoPhase::waiting, std::nullopt}},
        {"the expiry", SsoController::kMaxPolls - 1,
         [&] { clock->advance(SsoController::kPollInterval); },
         SsoState{SsoPhase::error, SsoController::kExpired}},
        {"a new server address", 0,
         [&] { test::await(changeServerUrl(*container, other.baseUrl())); },
         SsoState{SsoPhase::error, SsoController::kExpired}},
    };
    const Reply pending = envelope({{"status", "pending"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old container goes before the address is put back, since a case may have changed it.
        container.reset();
        store.seed(QStringLiteral("server_url"), server.baseUrl());
        makeContainer();
        server.on("GET", kStart, startAnswer());
        server.on("GET", kStatus, pending);
        startFlow();
        for (int poll = 0; poll < c.pendingPolls; ++poll) {
            tick();
        }
        // The next poll gets the tokens, but only after the flow has ended.
        server.on("GET", kStatus,
                  envelope({{"access_token", "late-access"}, {"refresh_token", "late-refresh"}})
                      .delayHeaders(std::chrono::milliseconds(300)));
        // The request log spans the cases, so the slow poll is recognised as one more than the
        // count so far.
        const int sent = server.requestCount("GET", kStatus);
        clock->advance(SsoController::kPollInterval);
        // The slow poll must have reached the server before the answer is swapped back, or it
        // would be told "pending" and carry no tokens.
        ASSERT_TRUE(
            test::processUntil([&] { return server.requestCount("GET", kStatus) == sent + 1; }));
        // Polls of a newer flow get "pending" again, so a stored token could have come from the
        // late answer alone.
        server.on("GET", kStatus, pending);
        c.end();
        settle();

        EXPECT_FALSE(settings->authToken());
        EXPECT_FALSE(settings->refreshToken());
        EXPECT_EQ(state(), c.after);
        // Just the case that starts a new flow still polls.
        EXPECT_EQ(sso().polling(), c.after.phase == SsoPhase::waiting);
    }
    // A flow whose server address changed between two polls ends at the next
    // one: its state value never goes to the new server.
    container.reset();
    store.seed(QStringLiteral("server_url"), server.baseUrl());
    makeContainer();
    startFlow();
    const int sent = server.requestCount("GET", kStatus);
    test::await(changeServerUrl(*container, other.baseUrl()));
    clock->advance(SsoController::kPollInterval);
    settle();
    EXPECT_EQ(server.requestCount("GET", kStatus), sent);
    // Covers the whole test, so the case above that changed the address sent nothing there either.
    EXPECT_EQ(other.requestCount(), 0);
    EXPECT_EQ(state(), (SsoState{SsoPhase::error, SsoController::kExpired}));
    EXPECT_FALSE(sso().polling());
    EXPECT_FALSE(settings->authToken());
}

// Over https the server's sign-in page must be https too: a plain http page is
// refused with its own message and the browser never sees it.
TEST_F(SsoTest, AnHttpsServerCannotSendTheBrowserToAPlainHttpPage) {
    const auto identity =
        test::makeTestIdentity(QStringLiteral("127.0.0.1"), QStringLiteral("IP:127.0.0.1"));
    ASSERT_TRUE(identity) << "openssl could not make a certificate";
    // The client accepts the test certificate for as long as this object lives, so it is made
    // before the server and outlasts it.
    const test::TrustedForScope trust(identity->certificate);
    // The server's handler refers to this text and reads it at each request, so it is declared
    // before the server and changed before each start.
    QString page;
    test::TlsLoopbackServer tls(*identity, [&](const QByteArray&) {
        const QByteArray body = QByteArray::fromStdString(
            Json{{"ok", true}, {"data", {{"authorize_url", page.toStdString()}}}}.dump());
        // The answer is put together by hand, so the length is taken from the encoded body and the
        // connection is closed after it.
        return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    });
    store.seed(QStringLiteral("server_url"), tls.url(QString()));
    makeContainer();

    const struct {
        QString page;
        bool opened;
    } cases[] = {
        {server.url("/sso/authorize?state=x"), false},
        {QStringLiteral("HTTP://127.0.0.1:1/sso/authorize"), false},
        {tls.url(QStringLiteral("/sso/authorize?state=x")), true},
        {QStringLiteral("https://accounts.example/authorize"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page.toStdString());
        page = c.page;
        launcher->launched.clear();
        sso().reset();
        startFlow();
        if (c.opened) {
            EXPECT_EQ(state(), (SsoState{SsoPhase::waiting, std::nullopt}));
            EXPECT_EQ(launcher->launched, QList<QUrl>{QUrl(c.page)});
        } else {
            // The state carries the message for insecure pages, not the general one for a failed
            // start.
            EXPECT_EQ(state(), (SsoState{SsoPhase::error, SsoController::kInsecurePage}));
            EXPECT_TRUE(launcher->launched.isEmpty());
            EXPECT_FALSE(sso().polling());
        }
    }
    EXPECT_EQ(SsoController::kInsecurePage,
              QStringLiteral(
                  "Le serveur propose une page de connexion non sécurisée (http) : SSO refusé."));
}

// A store that holds a server address and cannot write.
class BrokenStore final : public PreferencesStore {
public:
    explicit BrokenStore(QString serverUrl) : serverUrl_(std::move(serverUrl)) {}
    // Knows the address key alone, so the settings read as signed out.
    bool contains(const QString& key) const override { return key == kServerUrl; }
    std::optional<QString> getString(const QString& key) const override {
        return key == kServerUrl ? std::optional<QString>(serverUrl_) : std::nullopt;
    }
    std::optional<qint64> getInt(const QString&) const override { return std::nullopt; }
    // Each write fails when its task is awaited, as a real disk error would.
    QCoro::Task<> setString(QString, QString) override { co_await fail(); }
    QCoro::Task<> setInt(QString, qint64) override { co_await fail(); }
    QCoro::Task<> remove(QString) override { co_await fail(); }

private:
    static inline const QString kServerUrl = QStringLiteral("server_url");
    // The co_return is never reached, but it makes this function a coroutine: the exception is
    // kept in the task and thrown at the co_await, not out of the call itself.
    static QCoro::Task<> fail() {
        throw PreferencesWriteError(QStringLiteral("disk full"));
        co_return;
    }
    QString serverUrl_;
};

TEST_F(SsoTest, ASessionThatCannotBeStoredEndsTheWaitWithAnError) {
    BrokenStore broken(server.baseUrl());
    // Replaced before the container is made, so that the flow works with the store that cannot
    // write.
    settings = std::make_shared<SettingsRepository>(broken, *clock);
    makeContainer();
    server.on("GET", kStart, startAnswer());
    server.on("GET", kStatus, envelope({{"access_token", "access-4"}}));
    startFlow();
    tick();
    // Polling has stopped and the server hands tokens out once: without an
    // error the button would wait for ever.
    EXPECT_EQ(state().phase, SsoPhase::error);
    EXPECT_EQ(state().error, kStartFailed);
    EXPECT_FALSE(sso().polling());
    // The failure is shown on the login page itself, and the login flag stays down.
    EXPECT_FALSE(container->read(requireLoginProvider));
}

// Messages of every category while a sign-in runs, failures included.
// The loopback server's thread may log too.
std::mutex capturedLogMutex;
// Points to the test's own list while it captures and is null otherwise. Read and set it with the
// mutex held.
QStringList* capturedLog = nullptr;

// Qt takes a plain function pointer as its handler, so the list has to be reached through globals.
void captureMessage(QtMsgType, const QMessageLogContext&, const QString& message) {
    const std::lock_guard lock(capturedLogMutex);
    if (capturedLog) {
        capturedLog->append(message);
    }
}

// Collects the log of a whole sign-in, with failed polls, a success and a rejected page, then
// searches each line for the page's query, the tokens and the state values.
TEST_F(SsoTest, NeitherTheStateNorTheTokensNorThePageQueryAreLogged) {
    QStringList log;
    {
        const std::lock_guard lock(capturedLogMutex);
        capturedLog = &log;
    }
    // Turns on the debug messages of these categories, which could otherwise be filtered out and
    // never be searched.
    QLoggingCategory::setFilterRules(QStringLiteral("vorelune.*=true"));
    // Up to the restore below the checks are EXPECTs: an ASSERT would leave the test with this
    // handler still installed.
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);

    makeContainer();
    server.on("GET", kStart,
              envelope({{"authorize_url",
                         server.url("/sso/authorize?ticket=page-secret").toStdString()}}));
    startFlow();
    // The tokens come last because they end the flow; the three answers before them make the
    // failing polls write their messages.
    const Reply answers[] = {
        Reply::empty(500), Reply::dropBeforeAnswer(), Reply::empty(503),
        envelope({{"access_token", "access-secret"}, {"refresh_token", "refresh-secret"}})};
    for (const Reply& reply : answers) {
        server.on("GET", kStatus, reply);
        tick();
    }
    EXPECT_EQ(state().phase, SsoPhase::done);
    // And a start that fails on a page the launcher must not see.
    server.on("GET", kStart, envelope({{"authorize_url", "javascript:steal('page-secret')"}}));
    // Starts straight from done, without a reset().
    startFlow();
    EXPECT_EQ(state().phase, SsoPhase::error);

    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    {
        // Taking the mutex waits for another thread that may be appending, so nothing writes to
        // the list while it is searched or after it is gone.
        const std::lock_guard lock(capturedLogMutex);
        capturedLog = nullptr;
    }

    EXPECT_FALSE(log.isEmpty());  // the rules did let the messages through
    QStringList secrets{QStringLiteral("page-secret"), QStringLiteral("access-secret"),
                        QStringLiteral("refresh-secret")};
    // The state values are random, so they are taken from the start requests the server received,
    // the rejected one included.
    for (const auto& request : server.requests("GET", kStart)) {
        secrets.append(request.queryValue(QStringLiteral("state")));
    }
    for (const QString& line : log) {
        for (const QString& secret : secrets) {
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
        }
    }
}

}  // namespace
}  // namespace vorelune
