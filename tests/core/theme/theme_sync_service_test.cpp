/*
 * Covers where a sync takes its palette from. The theme endpoint is asked first, then the theme
 * member of bootstrap, then the cache, and the built-in palette comes last. A palette from the
 * server is written to theme_json and returned, while the two fallbacks are returned without any
 * write. The server and the store are set up per case, and the checks look at the returned
 * palette, the stored text and the number of requests.
 */
#include "core/theme/theme_sync_service.h"

#include <gtest/gtest.h>

#include "support/async.h"
#include "theme_test_fixture.h"

namespace vorelune::test {
namespace {

// Adds shortcuts to the shared fixture. The service is fetched from the container at each call, so
// a test sees the current instance even after its provider was rebuilt.
class ThemeSyncServiceTest : public ThemeTest {
protected:
    ThemePalette sync() { return await(service()->syncFromApi()); }
    std::shared_ptr<ThemeSyncService> service() {
        return container().read(themeSyncServiceProvider);
    }

    // A palette unlike the built-in one, as it sits in the cache.
    static ThemePalette cachedPalette() {
        ThemePalette palette;
        palette.accent = 0xFF112233;
        // The alpha of 0x80 makes the cache prove that it keeps all eight digits; cut to six, the
        // colour would come back opaque.
        palette.darkCard = 0x80445566;
        return palette;
    }
    // Seeds do not count as writes, which is what lets a test demand an empty store.writes() after
    // calling this.
    void seedCache() {
        store.seed(QStringLiteral("theme_json"),
                   QString::fromStdString(cachedPalette().toJson().dump()));
    }
};

TEST_F(ThemeSyncServiceTest, ThemeEndpointPaletteIsCachedAndReturned) {
    // An older palette is in place, so the check on the stored text shows that it was replaced.
    seedCache();
    server.on("GET", kThemePath,
              envelope({{"theme_colors", {{"gold", "#67D7F0"}, {"bg_card", "#202020"}}},
                        {"isAmoled", true}}));
    // bg_card #202020 does not appear in the expected palette, because isAmoled replaces the
    // backgrounds that were read.
    ThemePalette expected = ThemePalette::builtIn().withAmoled();
    expected.accent = 0xFF67D7F0;

    EXPECT_EQ(sync(), expected);
    EXPECT_EQ(storedThemeJson(), QString::fromStdString(expected.toJson().dump()));
    EXPECT_EQ(server.requestCount("GET", kBootstrapPath), 0);
    // The next start shows it from the cache.
    EXPECT_EQ(service()->loadCachedOrFallback(), expected);
}

TEST_F(ThemeSyncServiceTest, BootstrapThemeStandsInForAFailingThemeEndpoint) {
    const struct {
        const char* name;
        Reply theme;
    } cases[] = {
        {"not found", Reply::empty(404)},
        {"server error", Reply::json({{"error", "boom"}}, 500)},
        {"envelope refused", Reply::json({{"ok", false}, {"error", "disabled"}})},
        {"data is null", envelope(nullptr)},
        {"data is an array", envelope(Json::array({"#67D7F0"}))},
        {"not JSON", Reply::text("<html>maintenance</html>", 200, "text/html")},
    };
    server.on("GET", kBootstrapPath,
              envelope({{"api_version", "2"}, {"theme", {{"accent", "#152033"}}}}));
    ThemePalette expected;
    expected.accent = 0xFF152033;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the stored text for each row; otherwise the palette saved by the previous row
        // could make a missing write look like a success.
        store.seed(QStringLiteral("theme_json"), QStringLiteral("{}"));
        server.on("GET", kThemePath, c.theme);
        // Sets the counts back, so that the 1 expected below belongs to this row: each endpoint is
        // asked once and a failure, the 500 included, is not retried.
        server.clearRequests();

        EXPECT_EQ(sync(), expected);
        EXPECT_EQ(storedThemeJson(), QString::fromStdString(expected.toJson().dump()));
        EXPECT_EQ(server.requestCount("GET", kThemePath), 1);
        EXPECT_EQ(server.requestCount("GET", kBootstrapPath), 1);
    }
}

TEST_F(ThemeSyncServiceTest, NothingFromTheServerLeavesTheCacheAlone) {
    const struct {
        const char* name;
        Reply bootstrap;
    } cases[] = {
        {"no theme member", envelope({{"api_version", "1"}, {"capabilities", Json::object()}})},
        {"theme is not an object", envelope({{"theme", "#67D7F0"}})},
        {"bootstrap not found", Reply::empty(404)},
        {"bootstrap is an array", envelope(Json::array())},
    };
    // Fixed for the whole table, so the bootstrap reply is all that differs between rows.
    server.on("GET", kThemePath, Reply::empty(404));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("GET", kBootstrapPath, c.bootstrap);

        seedCache();
        EXPECT_EQ(sync(), cachedPalette());

        // The same reply again with a cache that cannot be parsed, which leaves the built-in
        // palette as the last resort.
        store.seed(QStringLiteral("theme_json"), QStringLiteral("not json"));
        EXPECT_EQ(sync(), ThemePalette::builtIn());
    }
    EXPECT_TRUE(store.writes().empty());
}

TEST_F(ThemeSyncServiceTest, UnreadableCacheGivesTheBuiltInPalette) {
    EXPECT_EQ(service()->loadCachedOrFallback(), ThemePalette::builtIn());
    // Three kinds of damage: text that is not complete JSON, valid JSON that is not an object, and
    // a stored integer where a string is expected.
    const FakePreferencesStore::Value cases[] = {
        QStringLiteral(""),         QStringLiteral("{\"accent\":"), QStringLiteral("[\"#112233\"]"),
        QStringLiteral("\"#FFF\""), QStringLiteral("null"),         qint64(42),
    };
    for (const auto& value : cases) {
        store.seed(QStringLiteral("theme_json"), value);
        EXPECT_EQ(service()->loadCachedOrFallback(), ThemePalette::builtIn());
    }
    // A cache written by hand is read with the server's rules.
    store.seed(QStringLiteral("theme_json"), QStringLiteral(R"({"gold":"#010203","amoled":true})"));
    ThemePalette expected = ThemePalette::builtIn().withAmoled();
    expected.accent = 0xFF010203;
    EXPECT_EQ(service()->loadCachedOrFallback(), expected);
}

TEST_F(ThemeSyncServiceTest, RebuiltWithTheSharedClient) {
    // Holding the first service keeps its memory in use, so the rebuilt one cannot land at the
    // same address and compare equal by chance.
    const auto first = service();
    container().invalidate(httpClientProvider);
    EXPECT_NE(service(), first);
}

}  // namespace
}  // namespace vorelune::test
