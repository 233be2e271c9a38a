/*
 * Tests the favourites list and its toggle against a loopback server with scripted replies. A test
 * sets the replies, holds the provider alive through show(), and starts a toggle without waiting
 * for it. It then reads the list twice: right away, to see the change made ahead of the answer,
 * and again once `pending->done` is set, to see whether the change was kept or undone. A refusal
 * ends up in `pending->error`. Time runs on a virtual clock, so a time-out takes no real waiting.
 */
#include <gtest/gtest.h>

#include "core/http/http_failure.h"
#include "features/library/providers/favorites_provider.h"
#include "library_test_fixture.h"

namespace vorelune::test {
namespace {

class FavoritesTest : public LibraryTest {
protected:
    using Value = di::AsyncValue<QList<Track>>;

    Favorites& favorites() { return container->read(favoritesProvider.notifier()); }
    // Reads the state as it is now. The result is a copy, so a test can keep one and compare it
    // with a later state.
    Value current() { return container->read(favoritesProvider); }

    // Handed over as not a favourite, so a true flag seen later must have been set by the toggle.
    static Track track(const QString& id) {
        return Track({.id = id, .title = "Titre " + id, .isFavorite = false});
    }

    const QString favoritesPath = apiPath(QStringLiteral("/library/favorites"));
    const QString togglePath = apiPath(QStringLiteral("/library/favorites/toggle"));
};

// The list changes before the server answers; once it agreed, nothing is
// fetched again.
TEST_F(FavoritesTest, ToggleChangesTheListAtOnce) {
    // `expected` must hold both before and after the answer. In the last case the server lists "a"
    // twice and a single toggle removes both entries, leaving "b".
    const struct {
        const char* name;
        Json favorites;
        const char* toggled;
        QStringList expected;
    } cases[] = {
        {"absent: added last", tracksJson({"a", "b", "c"}), "d", {"a", "b", "c", "d"}},
        {"present: removed", tracksJson({"a", "b", "c"}), "b", {"a", "c"}},
        {"every entry of the id removed", tracksJson({"a", "b", "a"}), "a", {"b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("GET", favoritesPath, envelope(c.favorites));
        server.on("POST", togglePath, envelope(nullptr));
        // The counts at the end are per case; without this the second case would find two toggles.
        server.clearRequests();
        // A fresh list for each case.
        ASSERT_TRUE(processUntil([&] { return !container->exists(favoritesProvider); }));
        // Keeps the provider alive until the end of the loop body. Letting go of it is what allows
        // the wait above to succeed in the next case.
        const auto showing = show(favoritesProvider);
        ASSERT_TRUE(settled(favoritesProvider).isData());

        // The task runs at once up to its first wait, and no events are processed before the check
        // below, so the answer cannot have been handled yet.
        const auto pending = start(favorites().toggle(track(c.toggled)));
        ASSERT_TRUE(current().isData());
        EXPECT_EQ(ids(current().requireValue()), c.expected);
        ASSERT_TRUE(processUntil([&] { return pending->done; }));
        EXPECT_FALSE(pending->error);

        const QList<Track> after = current().requireValue();
        EXPECT_EQ(ids(after), c.expected);
        // Holds for the adding case alone, which ends with four entries; the removals end with two
        // and one.
        if (after.size() > 3) {
            EXPECT_TRUE(after.back().isFavorite());
            EXPECT_EQ(after.back().title(), "Titre " + QString::fromLatin1(c.toggled));
        }
        const auto toggles = server.requests("POST", togglePath);
        ASSERT_EQ(toggles.size(), 1);
        EXPECT_EQ(toggles[0].json(), Json({{"trackId", c.toggled}}));
        // The one GET is the initial load.
        EXPECT_EQ(server.requestCount("GET", favoritesPath), 1);
    }
}

// A refused toggle is neither retried nor kept: the state from before it comes
// back as it was, and the caller gets the failure.
TEST_F(FavoritesTest, RefusedToggleRestoresThePreviousState) {
    server.on("GET", favoritesPath, envelope(tracksJson({"a", "b", "c"})));
    server.on("POST", togglePath, Reply::empty(502));
    const auto showing = show(favoritesProvider);
    const Value before = settled(favoritesProvider);
    ASSERT_EQ(before.requireValue().size(), 3);

    const auto pending = start(favorites().toggle(track("d")));
    EXPECT_EQ(current().requireValue().size(), 4);
    ASSERT_TRUE(processUntil([&] { return pending->done; }));

    // Compares the whole state, not just the ids, so a changed flag or title would be noticed too.
    EXPECT_EQ(current(), before);
    try {
        // A stored exception can be examined only by throwing it again. The catch-all turns any
        // other type into a test failure.
        std::rethrow_exception(pending->error);
    } catch (const HttpFailure& failure) {
        EXPECT_EQ(failure.statusCode(), 502);
    } catch (...) {
        ADD_FAILURE() << "not the server's failure";
    }
    EXPECT_EQ(server.requestCount("POST", togglePath), 1);
    // A planned retry would be waiting on the virtual clock, where it would show up as a pending
    // timer.
    EXPECT_EQ(clock->pendingTimers(), 0) << "no retry wait";
}

// Without a loaded list the toggle starts from an empty one; when the server
// refuses, the loading or failed state comes back.
TEST_F(FavoritesTest, ToggleWithoutALoadedListStartsFromNothing) {
    // `before` points to the AsyncValue check that must be true ahead of the toggle, so one loop
    // covers both the loading and the failed start.
    const struct {
        const char* name;
        Reply load;
        int toggleStatus;
        bool (Value::*before)() const;
    } cases[] = {
        {"still loading, accepted", Reply::hang(), 200, &Value::isLoading},
        {"still loading, refused", Reply::hang(), 502, &Value::isLoading},
        {"failed to load, accepted", Reply::empty(500), 200, &Value::isError},
        {"failed to load, refused", Reply::empty(500), 502, &Value::isError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("GET", favoritesPath, c.load);
        server.on("POST", togglePath,
                  c.toggleStatus == 200 ? envelope(nullptr) : Reply::empty(c.toggleStatus));
        {
            const auto showing = show(favoritesProvider);
            // A hanging load never settles, so only the failing one is waited for.
            if (c.load.status == 500) {
                settled(favoritesProvider);
            }
            const Value before = current();
            ASSERT_TRUE((before.*c.before)());

            const auto pending = start(favorites().toggle(track("t")));
            const QList<Track> shown = current().requireValue();
            // Neither start has a list to add to, so the toggled track stands alone.
            ASSERT_EQ(ids(shown), QStringList{"t"});
            EXPECT_TRUE(shown.front().isFavorite());
            ASSERT_TRUE(processUntil([&] { return pending->done; }));

            if (c.toggleStatus == 200) {
                EXPECT_FALSE(pending->error);
                EXPECT_EQ(ids(current().requireValue()), QStringList{"t"});
            } else {
                EXPECT_TRUE(pending->error);
                // After a refusal the list of one must not remain: the screen goes back to loading
                // or to the load's error.
                EXPECT_EQ(current(), before);
            }
        }
        // `showing` ended with the inner block, so the provider can go away and the next case
        // loads from scratch.
        ASSERT_TRUE(processUntil([&] { return !container->exists(favoritesProvider); }));
    }
}

// A list fetched while a toggle was on its way already shows what the server
// holds; the toggle's refusal must not put the older list back over it.
TEST_F(FavoritesTest, RefusedToggleLeavesAListLoadedMeanwhile) {
    server.on("GET", favoritesPath, envelope(tracksJson({"a", "b"})));
    server.on("POST", togglePath, Reply::hang());
    const auto showing = show(favoritesProvider);
    ASSERT_TRUE(settled(favoritesProvider).isData());

    const auto pending = start(favorites().toggle(track("c")));
    EXPECT_EQ(ids(current().requireValue()), QStringList({"a", "b", "c"}));
    // Makes sure the toggle is really on its way before the list is fetched again.
    ASSERT_TRUE(processUntil([&] { return server.requestCount("POST", togglePath) == 1; }));

    // The new list has "x" and lacks "c", so it differs both from the list before the toggle and
    // from the one the toggle made.
    server.on("GET", favoritesPath, envelope(tracksJson({"a", "b", "x"})));
    container->invalidate(favoritesProvider);
    ASSERT_EQ(ids(settled(favoritesProvider).requireValue()), QStringList({"a", "b", "x"}));

    // The toggle's answer never comes: its time-out is its refusal.
    clock->advance(Ms(31'000));
    ASSERT_TRUE(processUntil([&] { return pending->done; }));
    EXPECT_TRUE(pending->error);
    const Value after = current();
    ASSERT_TRUE(after.isData());
    // Going back to the state before the toggle would give "a", "b" and lose "x".
    EXPECT_EQ(ids(after.requireValue()), QStringList({"a", "b", "x"}));
}

}  // namespace
}  // namespace vorelune::test
