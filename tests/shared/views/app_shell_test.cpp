/*
 * Checks the application frame: which destination lights up for a location, how navigating by
 * index and moving the router keep in step, and how the mini player registered with the screens is
 * made. The first test calls a static mapping and needs no router. The other two put a shell over
 * a router from buildAppRouter and an empty container, move the router before the shell is
 * constructed, then compare what the shell reports after further moves.
 */
#include "shared/views/app_shell.h"

#include <gtest/gtest.h>

#include "app_screens.h"
#include "core/di/container.h"
#include "core/navigation/app_routes.h"
#include "shared/views/view_url.h"

namespace vorelune {
namespace {

TEST(AppShellTest, IndexFromLocationLightsTheRightDestination) {
    // Sub-paths and query strings light the destination of their section: "/catalog/album/4" and
    // "/search?q=a" both give 1. A location that belongs to no destination, such as "/unknown" or
    // "/login", falls back to 0 rather than to no selection.
    const std::pair<const char*, int> cases[] = {
        {"/home", 0},
        {"/", 0},
        {"/unknown", 0},
        {"/catalog", 1},
        {"/catalog/album/4", 1},
        {"/catalog/12", 1},
        {"/search?q=a", 1},
        {"/library", 1},
        {"/library/playlist/9", 1},
        {"/player", 2},
        {"/rift", 3},
        {"/settings", 4},
        {"/login", 0},
    };
    for (const auto& [path, index] : cases) {
        EXPECT_EQ(AppShell::indexFromLocation(QString::fromLatin1(path)), index) << path;
    }
}

TEST(AppShellTest, FollowsTheShellLocationAndNavigatesToDestinations) {
    auto router = buildAppRouter(false);
    router->go(QStringLiteral("/home"));
    di::Container container;
    AppShell shell(container, router, *appScreens());
    QStringList labels;
    for (const auto& destination : shell.destinations()) {
        labels.append(destination.toMap().value(QStringLiteral("label")).toString());
    }
    EXPECT_EQ(labels, (QStringList{"Accueil", "Explorer", "Lecteur", "Rift", "Profil"}));

    const char* routes[] = {"/home", "/catalog", "/player", "/rift", "/settings"};
    for (int i = 0; i < 5; ++i) {
        shell.navigate(i);
        EXPECT_EQ(router->location(), QString::fromLatin1(routes[i]));
        EXPECT_EQ(shell.selectedIndex(), i);
        // Index 2 is the player page, the one destination where the mini player is not shown.
        EXPECT_EQ(shell.showMiniPlayer(), i != 2);
    }
    shell.navigate(7);  // out of range: nothing
    EXPECT_EQ(router->location(), QStringLiteral("/settings"));

    router->go(QStringLiteral("/library/playlist/3"));
    EXPECT_EQ(shell.selectedIndex(), 1);
    // A page over the whole shell leaves the frame as it was.
    router->push(QStringLiteral("/login"));
    EXPECT_EQ(shell.location(), QStringLiteral("/library/playlist/3"));
}

TEST(AppShellTest, MakesTheRegisteredMiniPlayerOnceWithTheShellsContext) {
    auto router = buildAppRouter(false);
    router->go(QStringLiteral("/settings"));
    di::Container container;

    // A registry without a mini player is valid: the shell then reports a null model and an empty
    // view URL.
    ScreenRegistry without;
    AppShell bare(container, router, without);
    EXPECT_EQ(bare.miniPlayerModel(), nullptr);
    EXPECT_TRUE(bare.miniPlayerView().isEmpty());

    ScreenRegistry screens;
    int made = 0;
    std::optional<PageContext> seen;
    screens.setMiniPlayer({QStringLiteral("MiniPlayerBar"), [&](const PageContext& context) {
                               ++made;
                               seen.emplace(context);
                               return std::make_unique<QObject>();
                           }});
    EXPECT_THROW(screens.setMiniPlayer({QStringLiteral("Other"), {}}), std::logic_error);
    AppShell shell(container, router, screens);
    router->go(QStringLiteral("/home"));
    router->go(QStringLiteral("/player"));
    // The router has moved twice since the shell was built at "/settings", yet the factory ran
    // once and its context still holds that first location.
    EXPECT_EQ(made, 1);
    ASSERT_TRUE(seen);
    EXPECT_EQ(&seen->container, &container);
    EXPECT_EQ(seen->router, router);
    EXPECT_EQ(seen->location, QStringLiteral("/settings"));
    EXPECT_NE(shell.miniPlayerModel(), nullptr);
    EXPECT_EQ(shell.miniPlayerView(), viewUrl(QStringLiteral("MiniPlayerBar")));
    // The router is on "/player" now, so the bar is hidden although its model still exists.
    EXPECT_FALSE(shell.showMiniPlayer());
}

}  // namespace
}  // namespace vorelune
