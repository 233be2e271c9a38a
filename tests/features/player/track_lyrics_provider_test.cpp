/*
 * Checks the lyrics provider, which has one member per track id, against a fake server and a fake
 * clock. A test first holds a subscription from `show`, which keeps the member alive, then calls
 * `settled`, which runs events and moves the clock until loading ends. Request counts tell a
 * shared or kept result from a new fetch.
 */
#include "features/player/providers/track_lyrics_provider.h"

#include <gtest/gtest.h>

#include "core/api/api_exception.h"
#include "core/http/http_failure.h"
#include "features/catalog/catalog_test_fixture.h"
#include "features/catalog/data/catalog_repository.h"

namespace vorelune::test {
namespace {

class TrackLyricsProviderTest : public CatalogTest {
protected:
    using Value = di::AsyncValue<TrackLyrics>;

    // Keeps the member watched, as a lyrics view does.
    di::Subscription show(const QString& trackId) {
        // The callback has nothing to do; the caller must hold the returned subscription, as the
        // watch ends with it.
        return container->listen(trackLyricsProvider(trackId), [](auto&, auto&) {});
    }

    // The member's value once it is no longer loading, jumping the retry waits.
    Value settled(const QString& trackId) {
        auto done = [&] { return !container->read(trackLyricsProvider(trackId)).isLoading(); };
        for (;;) {
            // Stops either when the value is there or when a timer is due in less than a second.
            // Longer timers are not jumped to, and with no timer at all it just goes on processing
            // events.
            const bool stopped = processUntil([&] {
                const auto next = clock->nextDueIn();
                return done() || (next && *next < Ms(1000));
            });
            // ADD_FAILURE does not leave the function, so the loop is ended by hand and the caller
            // gets the value still loading.
            if (!stopped) {
                ADD_FAILURE() << "still loading";
                break;
            }
            // Tested before the jump, so the clock does not move once the value is there.
            if (done()) {
                break;
            }
            clock->advanceToNext();
        }
        return container->read(trackLyricsProvider(trackId));
    }
};

TEST_F(TrackLyricsProviderTest, EachTrackHasItsOwnLyricsFetchedAgainWhenInvalidated) {
    server.on("GET", lyricsPath("a"), envelope({{"lyrics", "[00:01]Un"}, {"synced", true}}));
    server.on("GET", lyricsPath("b"), envelope({{"lyrics", "Deux"}, {"synced", false}}));
    const auto showA = show("a");
    // A second watcher of the same id joins the existing member, hence the single request counted
    // below.
    const auto showAAgain = show("a");
    const auto showB = show("b");

    EXPECT_EQ(settled("a").requireValue(), TrackLyrics(QStringLiteral("[00:01]Un"), true));
    EXPECT_EQ(settled("b").requireValue(), TrackLyrics(QStringLiteral("Deux"), false));
    EXPECT_EQ(server.requestCount("GET", lyricsPath("a")), 1);

    // The view's retry.
    server.on("GET", lyricsPath("a"), envelope({{"lyrics", "[00:02]Un bis"}, {"synced", true}}));
    // The new reply is registered first, since the fetch that follows has to find it.
    container->invalidate(trackLyricsProvider("a"));
    EXPECT_EQ(settled("a").requireValue().lines().front().text, QStringLiteral("Un bis"));
    EXPECT_EQ(server.requestCount("GET", lyricsPath("a")), 2);
    EXPECT_EQ(server.requestCount("GET", lyricsPath("b")), 1);
}

TEST_F(TrackLyricsProviderTest, FailuresAfterTheRetryAreTheProviderError) {
    // Four refusals, then success on the fifth request, within the 9 that "down" uses up before it
    // ends as an error.
    server.onSequence("GET", lyricsPath("flaky"),
                      {Reply::empty(503), Reply::empty(503), Reply::empty(503), Reply::empty(503),
                       envelope({{"lyrics", "enfin"}})});
    server.on("GET", lyricsPath("gone"), Reply::empty(404));
    server.on("GET", lyricsPath("down"), Reply::empty(503));
    const auto showFlaky = show("flaky");
    const auto showGone = show("gone");
    const auto showDown = show("down");

    EXPECT_EQ(settled("flaky").requireValue().lyrics(), QStringLiteral("enfin"));

    const Value gone = settled("gone");
    ASSERT_TRUE(gone.isError());
    EXPECT_EQ(userMessage(gone.error()), QStringLiteral("Ressource introuvable."));
    // A 404 is final: one request and no retry.
    EXPECT_EQ(server.requestCount("GET", lyricsPath("gone")), 1);

    const Value down = settled("down");
    ASSERT_TRUE(down.isError());
    EXPECT_EQ(server.requestCount("GET", lyricsPath("down")), 9);
}

TEST_F(TrackLyricsProviderTest, DroppedWhenNoViewShowsTheTrack) {
    server.on("GET", lyricsPath("a"), envelope({{"lyrics", "la"}}));
    {
        // Lives only in this block; its end removes the last watcher.
        const auto showA = show("a");
        ASSERT_TRUE(settled("a").isData());
        EXPECT_TRUE(container->exists(catalogRepositoryProvider));
    }
    // The member and the repository it kept alive go while events are processed, so their end is
    // waited for.
    EXPECT_TRUE(processUntil([&] {
        return trackLyricsProvider.liveMembers() == 0 &&
               !container->exists(catalogRepositoryProvider);
    }));

    const auto showAgain = show("a");
    ASSERT_TRUE(settled("a").isData());
    // The dropped member left no result behind, so showing the track again costs a second request.
    EXPECT_EQ(server.requestCount("GET", lyricsPath("a")), 2);
}

}  // namespace
}  // namespace vorelune::test
