/*
 * Drives the theme providers through a real container, the way the app would use them. The palette
 * controller moves from the built-in palette to the cached one and then to the server's, while the
 * mode controller reads theme_mode from the store and writes it back. Calling TearDown in the
 * middle of a test drops the container but keeps the store and the server, so the next container()
 * call acts as a new start of the app.
 */
#include "core/theme/theme_provider.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <vector>

#include "core/theme/theme_sync_service.h"
#include "support/async.h"
#include "theme_test_fixture.h"

namespace vorelune::test {
namespace {

using ThemeControllerTest = ThemeTest;

TEST_F(ThemeControllerTest, BuiltInThenCachedThenServerPalette) {
    ThemePalette cached;
    cached.accent = 0xFF112233;
    store.seed(QStringLiteral("theme_json"), QString::fromStdString(cached.toJson().dump()));
    server.on("GET", kThemePath, envelope({{"gold", "#445566"}}));
    ThemePalette fromServer;
    fromServer.accent = 0xFF445566;

    std::vector<ThemePalette> seen;
    // The callback receives changes only: the built-in palette read below never appears in seen.
    // The subscription is kept in a variable because the test closes it by hand later.
    di::Subscription watching = container().listen(
        themeControllerProvider, [&](const std::optional<ThemePalette>&, const ThemePalette& next) {
            seen.push_back(next);
        });
    // The cache is already seeded at this point, so this also shows that building the controller
    // does not read it; initFromCache does.
    EXPECT_EQ(container().read(themeControllerProvider), ThemePalette::builtIn());

    container().read(themeControllerProvider.notifier()).initFromCache();
    EXPECT_EQ(container().read(themeControllerProvider), cached);

    await(container().read(themeControllerProvider.notifier()).syncFromApi());
    EXPECT_EQ(container().read(themeControllerProvider), fromServer);
    EXPECT_EQ(seen, (std::vector<ThemePalette>{cached, fromServer}));

    // Kept for the whole run, watched or not.
    watching.close();
    // Runs the events already posted, so that a disposal queued by the close would have taken
    // place before the check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(container().exists(themeControllerProvider));
    EXPECT_EQ(container().read(themeControllerProvider), fromServer);
}

TEST_F(ThemeControllerTest, ServerWithoutPaletteKeepsTheCachedOne) {
    ThemePalette cached = ThemePalette::builtIn().withAmoled();
    store.seed(QStringLiteral("theme_json"), QString::fromStdString(cached.toJson().dump()));
    server.on("GET", kThemePath, Reply::empty(404));
    // Bootstrap answers properly but carries no theme member, so neither endpoint has a palette to
    // offer. initFromCache is not called either, so the cached palette can only arrive through
    // syncFromApi.
    server.on("GET", kBootstrapPath, envelope({{"api_version", "1"}}));

    await(container().read(themeControllerProvider.notifier()).syncFromApi());
    EXPECT_EQ(container().read(themeControllerProvider), cached);
}

TEST_F(ThemeControllerTest, SyncEndingAfterTheContainerIsGoneTouchesNothing) {
    server.on("GET", kThemePath, envelope({{"gold", "#445566"}}).delayHeaders(100ms));
    auto task = container().read(themeControllerProvider.notifier()).syncFromApi();
    // The delayed headers keep the request open while the container, and the controller with it,
    // is destroyed. The store and the server belong to the fixture and live on, so the sync can
    // still finish.
    TearDown();
    await(std::move(task));
    // The palette was still cached for the next start.
    ThemePalette fromServer;
    fromServer.accent = 0xFF445566;
    EXPECT_EQ(storedThemeJson(), QString::fromStdString(fromServer.toJson().dump()));
}

using ThemeModeControllerTest = ThemeTest;

TEST_F(ThemeModeControllerTest, ReadsTheStoredMode) {
    const struct {
        // Without a value nothing is seeded. Seeds are not removed between rows, so this row tests
        // a missing key only as long as it stays first.
        std::optional<FakePreferencesStore::Value> stored;
        ThemeMode mode;
    } cases[] = {
        {std::nullopt, ThemeMode::dark},
        {QStringLiteral("light"), ThemeMode::light},
        {QStringLiteral("system"), ThemeMode::system},
        {QStringLiteral("dark"), ThemeMode::dark},
        {QStringLiteral("Dark"), ThemeMode::dark},
        {QStringLiteral("Light"), ThemeMode::dark},
        {QStringLiteral(""), ThemeMode::dark},
        {qint64(0), ThemeMode::dark},  // a hand-edited store
    };
    for (const auto& c : cases) {
        if (c.stored) {
            store.seed(QStringLiteral("theme_mode"), *c.stored);
        }
        // Drops the controller of the previous row; the read below then builds a new one, which
        // has to look at the store again.
        TearDown();
        EXPECT_EQ(container().read(themeModeProvider), c.mode);
    }
}

TEST_F(ThemeModeControllerTest, NewModeShowsAtOnceAndIsSavedAfterwards) {
    std::vector<ThemeMode> seen;
    di::Subscription watching = container().listen(
        themeModeProvider,
        [&](const std::optional<ThemeMode>&, const ThemeMode& next) { seen.push_back(next); });

    // Holds the write back, so that the state between the change of mode and the end of saving can
    // be examined.
    store.holdWrites();
    bool saved = false;
    // The pointers are passed as parameters because a coroutine copies those into its frame.
    // Captures would live in the lambda object, a temporary that is gone at the end of this
    // statement while the coroutine still waits for the write.
    [](ThemeModeController* controller, bool* saved) -> QCoro::Task<> {
        co_await controller->setMode(ThemeMode::system);
        *saved = true;
    }(&container().read(themeModeProvider.notifier()), &saved);

    EXPECT_EQ(container().read(themeModeProvider), ThemeMode::system);
    EXPECT_EQ(seen, std::vector<ThemeMode>{ThemeMode::system});
    EXPECT_FALSE(saved);
    ASSERT_EQ(store.heldWrites(), 1);

    store.releaseWrites();
    ASSERT_TRUE(processUntil([&] { return saved; }));
    EXPECT_EQ(store.writes(), (std::vector<FakePreferencesStore::Write>{
                                  {QStringLiteral("theme_mode"), QStringLiteral("system")}}));

    // The next start reads it back.
    watching.close();
    TearDown();
    // The default is dark, so system can only have come from the store.
    EXPECT_EQ(container().read(themeModeProvider), ThemeMode::system);
}

}  // namespace
}  // namespace vorelune::test
