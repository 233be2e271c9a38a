/*
 * Checks how a location string becomes a stack of pages, and when the router itself is replaced.
 * Most tests build a router with buildAppRouter, whose flag says whether login is required, then
 * drive it with go, push, pop or a route name and compare the whole stack as one short text. The
 * redirect test instead builds AppRouter directly from a small table and its own redirect rule.
 * The provider tests go through a container with a stored token, where the order matters: change
 * the settings, invalidate the token provider, then read the router again.
 */
#include "core/navigation/app_router.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/di/container.h"
#include "core/navigation/app_router_provider.h"
#include "core/navigation/app_routes.h"
#include "core/settings/auth_token_provider.h"
#include "core/settings/settings_repository_provider.h"
#include "core/utils/clock.h"
#include "support/async.h"
#include "support/fake_preferences_store.h"

namespace vorelune {
namespace {

// Route names of the stack from the bottom; a shell shows as "[a b]".
QString describe(const AppRouter& router) {
    // With a splash page under a shell holding home and player, the parts are "splash" and "[home
    // player]", joined to "splash [home player]". An error page has no route name to show, so it
    // gets the marker "!error", which cannot be mistaken for one of the names used here.
    QStringList parts;
    for (const auto& entry : router.stack()) {
        if (!entry.shell) {
            parts.append(entry.page.isError() ? QStringLiteral("!error") : entry.page.name);
            continue;
        }
        QStringList inner;
        for (const auto& page : entry.shellPages) {
            inner.append(page.name);
        }
        parts.append(QLatin1Char('[') + inner.join(QLatin1Char(' ')) + QLatin1Char(']'));
    }
    return parts.join(QLatin1Char(' '));
}

// The page the user sees: for a shell entry that is its innermost last page, not the shell frame.
// It needs a non-empty stack and, for a shell, at least one page inside, because back() on an
// empty container is undefined. The reference points into the router, so use it before navigating
// again.
const RoutePage& top(const AppRouter& router) {
    const auto& entry = router.stack().back();
    return entry.shell ? entry.shellPages.back() : entry.page;
}

TEST(AppRouterTest, EveryPathResolvesToItsNamedRouteAndParameters) {
    auto router = buildAppRouter(false);
    struct Case {
        const char* location;
        const char* stack;
        const char* id;
    };
    // A nested location also puts its parent underneath: "/catalog/t-42" gives catalog with
    // track-detail above it. A trailing slash is ignored, but case counts, so "/Home" is an error.
    // An id is exactly one segment: "/catalog/album/a/b" has one too many and "/library/playlist"
    // has none.
    const Case cases[] = {
        {"/", "splash", nullptr},
        {"/home", "[home]", nullptr},
        {"/home/", "[home]", nullptr},
        {"/catalog", "[catalog]", nullptr},
        {"/catalog/t-42", "[catalog track-detail]", "t-42"},
        {"/catalog/album/a%201", "[catalog album-detail]", "a 1"},
        {"/search?q=moon", "[search]", nullptr},
        {"/library", "[library]", nullptr},
        {"/library/playlist/7", "[library playlist-detail]", "7"},
        {"/settings", "[settings]", nullptr},
        {"/rift", "[rift]", nullptr},
        {"/player", "[player]", nullptr},
        {"/login", "login", nullptr},
        {"/nowhere", "!error", nullptr},
        {"/catalog/album/a/b", "!error", nullptr},
        {"/Home", "!error", nullptr},
        {"/library/playlist", "!error", nullptr},
    };
    // One router serves all cases. This works because go drops the previous history, so no case
    // sees pages left by the one before.
    for (const auto& c : cases) {
        router->go(QString::fromUtf8(c.location));
        EXPECT_EQ(describe(*router), QString::fromUtf8(c.stack)) << c.location;
        // A null id means the case makes no claim about the parameter, not that the parameter must
        // be absent.
        if (c.id) {
            EXPECT_EQ(top(*router).params.value(QStringLiteral("id")).toString(),
                      QString::fromUtf8(c.id))
                << c.location;
        }
    }
    // The location keeps its query exactly as given, still percent-encoded, while the parameter
    // handed to the page is decoded: "moon%20light" arrives as "moon light".
    router->go(QStringLiteral("/search?q=moon%20light&id=x"));
    EXPECT_EQ(router->location(), QStringLiteral("/search?q=moon%20light&id=x"));
    EXPECT_EQ(top(*router).params.value(QStringLiteral("q")).toString(),
              QStringLiteral("moon light"));
}

TEST(AppRouterTest, UnknownPathShowsTheErrorPageWithTheLocation) {
    auto router = buildAppRouter(false);
    router->go(QStringLiteral("/nowhere/at/all"));
    ASSERT_EQ(router->stack().size(), 1u);
    const RoutePage& page = router->stack().front().page;
    EXPECT_TRUE(page.isError());
    // The failed location is kept as the router's location and also named in the error text, so
    // the page can tell the user what was not found.
    EXPECT_EQ(router->location(), QStringLiteral("/nowhere/at/all"));
    EXPECT_TRUE(page.error.contains(QStringLiteral("/nowhere/at/all")));
    EXPECT_FALSE(router->canPop());
}

TEST(AppRouterTest, StartsAtTheSplashOrTheLoginScreen) {
    EXPECT_EQ(buildAppRouter(false)->location(), QStringLiteral("/"));
    EXPECT_EQ(buildAppRouter(true)->location(), QStringLiteral("/login"));
}

TEST(AppRouterTest, RequireLoginSendsEveryPathButLoginToLogin) {
    auto router = buildAppRouter(true);
    // The redirect runs before the path is matched, so even "/nowhere" ends at login and not on
    // the error page. "/login" with a query must still count as the login path, or it would be
    // redirected again.
    for (const char* path : {"/", "/home", "/settings", "/catalog/album/3", "/nowhere", "/login",
                             "/login?from=settings"}) {
        router->go(QString::fromUtf8(path));
        EXPECT_EQ(describe(*router), QStringLiteral("login")) << path;
    }
    router->go(QStringLiteral("/home"));
    router->push(QStringLiteral("/settings"));
    // A push passes through the same redirect as go, but it still adds a page. The result is
    // therefore two login pages, as equal locations are not merged.
    EXPECT_EQ(describe(*router), QStringLiteral("login login"));
    EXPECT_EQ(router->location(), QStringLiteral("/login"));
}

TEST(AppRouterTest, RedirectChainsStopAfterFiveWithTheErrorPage) {
    // Each hop adds one step; the chain ends on its own only when it is short.
    auto chain = [](int hops) {
        // hops is captured by value because the returned rule outlives this call. The return type
        // is spelled out since the branches return different types, nullopt and QString.
        return [hops](const QString& location) -> std::optional<QString> {
            const QString path = location.section(QLatin1Char('?'), 0, 0);
            if (!path.startsWith(QLatin1String("/hop"))) {
                return std::nullopt;
            }
            // Skips the four characters of "/hop", so "/hop3" gives 3. With hops = 4 the rule
            // answers /hop1 to /hop4 for n = 0 to 3, then /home for n = 4.
            const int n = path.mid(4).toInt();
            if (n >= hops) {
                return QStringLiteral("/home");
            }
            return QStringLiteral("/hop%1").arg(n + 1);
        };
    };
    RouteTable table;
    // Only "/home" is a route. The /hop locations match nothing by themselves, so reaching home
    // proves that the redirects were followed.
    table.shell = {{QStringLiteral("/home"), QStringLiteral("home"), {}}};
    // /hop1 -> ... -> /hop4 -> /home is five redirects: allowed.
    AppRouter fine(table, chain(4), QStringLiteral("/hop0"));
    EXPECT_EQ(describe(fine), QStringLiteral("[home]"));
    // One more hop is a sixth redirect: the router's error page.
    AppRouter tooLong(table, chain(5), QStringLiteral("/hop0"));
    EXPECT_EQ(describe(tooLong), QStringLiteral("!error"));
    // The error names the location first asked for, not the hop at which the chain was cut.
    EXPECT_TRUE(tooLong.stack().front().page.error.contains(QStringLiteral("/hop0")));
    // A rule that keeps answering the same place is not a loop.
    AppRouter same(
        table, [](const QString&) { return QStringLiteral("/home"); }, QStringLiteral("/home"));
    EXPECT_EQ(describe(same), QStringLiteral("[home]"));
}

TEST(AppRouterTest, NamedRoutesFillTheirParameters) {
    auto router = buildAppRouter(false);
    // The slash inside the id becomes %2F, so it stays one path segment. Left as it is, "a/1"
    // would make two segments and match no route.
    EXPECT_EQ(router->namedLocation(QStringLiteral("album-detail"), {{"id", "a/1"}}),
              QStringLiteral("/catalog/album/a%2F1"));
    EXPECT_EQ(router->namedLocation(QStringLiteral("track-detail"), {{"id", 12}}),
              QStringLiteral("/catalog/12"));
    EXPECT_EQ(router->namedLocation(QStringLiteral("playlist-detail"), {{"id", "p"}}),
              QStringLiteral("/library/playlist/p"));
    // A parameter without a placeholder in the path goes into the query instead, percent-encoded.
    EXPECT_EQ(router->namedLocation(QStringLiteral("search"), {{"q", "a b"}}),
              QStringLiteral("/search?q=a%20b"));
    EXPECT_EQ(router->namedLocation(QStringLiteral("splash"), {}), QStringLiteral("/"));
    // A missing path parameter and an unknown name both give no location at all, rather than a
    // path with a hole in it.
    EXPECT_EQ(router->namedLocation(QStringLiteral("album-detail"), {}), std::nullopt);
    EXPECT_EQ(router->namedLocation(QStringLiteral("nope"), {}), std::nullopt);
    // The order is part of the check: a parent comes before its children, and login, outside the
    // shell, comes last.
    EXPECT_EQ(router->routeNames(),
              (QStringList{"splash", "home", "catalog", "track-detail", "album-detail", "search",
                           "library", "playlist-detail", "settings", "rift", "player", "login"}));

    router->goNamed(QStringLiteral("album-detail"), {{"id", "a/1"}});
    EXPECT_EQ(describe(*router), QStringLiteral("[catalog album-detail]"));
    // The round trip: "a/1" was encoded as "a%2F1" for the location and comes back decoded.
    // Decoding must follow the split into segments, or the id would be cut at its slash.
    EXPECT_EQ(top(*router).params.value(QStringLiteral("id")).toString(), QStringLiteral("a/1"));
    router->pushNamed(QStringLiteral("login"));
    EXPECT_EQ(describe(*router), QStringLiteral("[catalog album-detail] login"));
    router->goNamed(QStringLiteral("album-detail"));  // missing id
    // A name that cannot be turned into a location still navigates: the old pages are gone and the
    // error page takes their place.
    EXPECT_EQ(describe(*router), QStringLiteral("!error"));
}

TEST(AppRouterTest, PushAndPopWalkBothNavigators) {
    auto router = buildAppRouter(false);
    // Counts the router's change signals, so the test also sees a call that notifies twice or
    // notifies without a change.
    QSignalSpy changed(router.get(), &AppRouter::changed);
    EXPECT_FALSE(router->canPop());
    router->push(QStringLiteral("/home"));  // over the splash: a shell on top
    EXPECT_EQ(describe(*router), QStringLiteral("splash [home]"));
    // Unlike go, push adds just the target page. The catalog parent is not inserted, so the shell
    // holds home and album-detail.
    router->push(QStringLiteral("/catalog/album/9"));  // inside the shell's navigator
    router->push(QStringLiteral("/player"));
    EXPECT_EQ(describe(*router), QStringLiteral("splash [home album-detail player]"));
    router->push(QStringLiteral("/login"));  // outside the shell: over it
    EXPECT_EQ(describe(*router), QStringLiteral("splash [home album-detail player] login"));
    EXPECT_EQ(changed.count(), 4);

    router->pop();
    EXPECT_EQ(router->location(), QStringLiteral("/player"));
    router->pop();
    EXPECT_EQ(router->location(), QStringLiteral("/catalog/album/9"));
    router->pop();
    EXPECT_EQ(describe(*router), QStringLiteral("splash [home]"));
    // Home is the last page in the shell, so popping it removes the whole shell entry and uncovers
    // the splash.
    router->pop();
    EXPECT_EQ(describe(*router), QStringLiteral("splash"));
    EXPECT_FALSE(router->canPop());
    router->pop();  // nothing left to pop
    EXPECT_EQ(describe(*router), QStringLiteral("splash"));
    // Four pushes and four effective pops make eight. The fifth pop found a single page, left it
    // in place and sent no signal.
    EXPECT_EQ(changed.count(), 8);

    // go replaces the whole history.
    router->push(QStringLiteral("/home"));
    router->push(QStringLiteral("/rift"));
    router->go(QStringLiteral("/settings"));
    EXPECT_EQ(describe(*router), QStringLiteral("[settings]"));
    EXPECT_FALSE(router->canPop());
}

TEST(AppRouterTest, PagesThatStayKeepTheirKeys) {
    auto router = buildAppRouter(false);
    router->go(QStringLiteral("/catalog"));
    // The keys are copied, not referenced, because the next go replaces the pages they were read
    // from.
    const auto shellKey = router->stack().front().page.key;
    const auto catalogKey = router->stack().front().shellPages.front().key;
    router->go(QStringLiteral("/catalog/album/1"));
    // Same shell frame, same catalogue page under the new detail page.
    EXPECT_EQ(router->stack().front().page.key, shellKey);
    EXPECT_EQ(router->stack().front().shellPages.front().key, catalogKey);
    const auto detailKey = router->stack().front().shellPages.back().key;
    router->go(QStringLiteral("/catalog/album/2"));
    // The same route with another id is a different page, so album 2 must not inherit the key, and
    // with it any state tied to the key, of album 1.
    EXPECT_NE(router->stack().front().shellPages.back().key, detailKey);
    router->go(QStringLiteral("/home"));
    // The shell frame keeps its key even when the page inside belongs to another tab; the inner
    // page gets a new one.
    EXPECT_EQ(router->stack().front().page.key, shellKey);
    EXPECT_NE(router->stack().front().shellPages.front().key, catalogKey);
    // Pushing the same location twice gives two pages.
    router->push(QStringLiteral("/rift"));
    router->push(QStringLiteral("/rift"));
    const auto& pages = router->stack().front().shellPages;
    // Home plus two rift pages. The assertion stops the test before the indexing below could run
    // past the end.
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_NE(pages[1].key, pages[2].key);
}

// Puts the router provider in a container whose settings come from a fake store, and counts how
// often the router is replaced while someone listens.
class AppRouterProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The token must be stored before the container is built and listened to, so that the
        // first router already starts signed in.
        store.seed(QStringLiteral("auth_token"), QStringLiteral("token-1"));
        settings = std::make_shared<SettingsRepository>(store, clock);
        container = std::make_unique<di::Container>(
            std::vector<di::Override>{di::overrideWithValue(settingsRepositoryProvider, settings)});
        // The callback runs when the router is replaced, not for the first one, so the count
        // starts at 0. The subscription is kept in a member to last as long as the test.
        subscription = container->listen(
            appRouterProvider,
            [this](const auto&, const std::shared_ptr<AppRouter>&) { ++rebuilds; });
    }

    // Members are destroyed in reverse order: the subscription goes first, then the container, and
    // the store and clock outlive both.
    test::FakePreferencesStore store;
    VirtualClock clock;
    std::shared_ptr<SettingsRepository> settings;
    std::unique_ptr<di::Container> container;
    di::Subscription subscription;
    int rebuilds = 0;
};

TEST_F(AppRouterProviderTest, RebuildsOnlyWhenSigningInIsNeededOrNoLongerNeeded) {
    auto first = container->read(appRouterProvider);
    EXPECT_EQ(first->location(), QStringLiteral("/"));
    first->go(QStringLiteral("/settings"));

    // The flag sends everything to the login screen.
    container->read(requireLoginProvider.notifier()).setState(true);
    auto second = container->read(appRouterProvider);
    // The pointers are compared, not the contents. The test still holds the first router, so a new
    // one cannot reuse its address and pass for the same.
    EXPECT_NE(second, first);
    EXPECT_EQ(second->location(), QStringLiteral("/login"));
    EXPECT_EQ(rebuilds, 1);

    // Signing in again: the flag drops, navigation starts again at "/".
    container->read(requireLoginProvider.notifier()).setState(false);
    auto third = container->read(appRouterProvider);
    EXPECT_EQ(third->location(), QStringLiteral("/"));
    third->go(QStringLiteral("/catalog/album/7"));
    EXPECT_EQ(rebuilds, 2);

    // A background refresh swaps one valid token for another: same router,
    // same place, same history.
    test::await(settings->setAuthSession(settings->serverOrigin(), QStringLiteral("token-2"), 3600,
                                         QStringLiteral("refresh")));
    // Writing to the settings does not reach the container by itself; the token provider has to be
    // invalidated to read the stored value again.
    container->invalidate(authTokenProvider);
    EXPECT_EQ(container->read(authTokenProvider), QStringLiteral("token-2"));
    EXPECT_EQ(container->read(appRouterProvider), third);
    EXPECT_EQ(third->location(), QStringLiteral("/catalog/album/7"));
    EXPECT_EQ(rebuilds, 2);

    // Signing out: no token, so "/settings" lands on "/login".
    test::await(settings->clearAuthSession());
    container->invalidate(authTokenProvider);
    auto fourth = container->read(appRouterProvider);
    EXPECT_NE(fourth, third);
    EXPECT_EQ(fourth->location(), QStringLiteral("/login"));
    fourth->go(QStringLiteral("/settings"));
    EXPECT_EQ(fourth->location(), QStringLiteral("/login"));
    EXPECT_EQ(rebuilds, 3);

    // The flag raised while signed out changes nothing the user could see.
    container->read(requireLoginProvider.notifier()).setState(true);
    // Login was already needed for lack of a token. Raising the flag adds a second reason but
    // leaves the answer the same, so the router stays.
    EXPECT_EQ(container->read(appRouterProvider), fourth);

    // Signing in (token stored, then the flag cleared) rebuilds once, at "/".
    test::await(settings->setAuthSession(settings->serverOrigin(), QStringLiteral("token-3"), 3600,
                                         QStringLiteral("refresh")));
    container->invalidate(authTokenProvider);
    // The new token alone is not enough: the flag is still up, so login is still needed and the
    // router must not change yet.
    EXPECT_EQ(container->read(appRouterProvider), fourth);
    container->read(requireLoginProvider.notifier()).setState(false);
    EXPECT_EQ(container->read(appRouterProvider)->location(), QStringLiteral("/"));
    // One for each change of the answer: flag raised, flag dropped, signed out, signed in again.
    EXPECT_EQ(rebuilds, 4);
}

TEST_F(AppRouterProviderTest, AnEmptyTokenCountsAsSignedOut) {
    // Replaces the token seeded in SetUp with an empty one, which must be treated like a missing
    // token.
    store.seed(QStringLiteral("auth_token"), QString());
    container->invalidate(authTokenProvider);
    EXPECT_EQ(container->read(appRouterProvider)->location(), QStringLiteral("/login"));
}

}  // namespace
}  // namespace vorelune
