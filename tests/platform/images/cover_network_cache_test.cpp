/*
 * Exercises the network cover cache against loopback servers, from the request on the wire to the
 * bytes handed back. A test scripts the reply for one cover path, awaits a fetch through the
 * fixture's cache, and compares the bytes or the error with what the server counted and which
 * headers it saw. Table rows build their own fixture, so request counts start at zero and no row
 * finds a cover stored by another. Cancellation goes through a coroutine helper, because the token
 * has to fire after a fetch starts but before the event loop turns.
 */
#include <gtest/gtest.h>

#include "cover_images_fixture.h"
#include "support/async.h"

namespace vorelune {
namespace {

using test::await;
using test::CoverCacheFixture;
using test::imageReply;
using test::LoopbackServer;
using test::Reply;

const QString kCover = QStringLiteral("/api/vorelune/apps/v2/covers/a.png");

TEST(CoverNetworkCacheTest, BearerGoesOnlyToTheConfiguredServer) {
    struct Case {
        const char* name;
        // nullopt leaves the store without a token, while an empty string is stored as one;
        // neither may produce an Authorization header.
        std::optional<QString> token;
        bool onOtherServer;
        bool redirectToOther;
        QByteArray serverSees;  // Authorization at the configured server
        QByteArray otherSees;   // and at the other one
    };
    const Case cases[] = {
        {"own server with a token", QStringLiteral("tok-1"), false, false, "Bearer tok-1", ""},
        {"own server without a token", std::nullopt, false, false, "", ""},
        {"empty token", QString(), false, false, "", ""},
        {"another port", QStringLiteral("tok-1"), true, false, "", ""},
        {"redirect to another port", QStringLiteral("tok-1"), false, true, "Bearer tok-1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoverCacheFixture f;
        LoopbackServer other;
        if (c.token) {
            f.setToken(*c.token);
        }
        // The other server would serve the cover to anyone, so a leaked bearer shows up in the
        // recorded header and not as a failed fetch.
        other.on("GET", kCover, imageReply());
        f.server.on("GET", kCover,
                    c.redirectToOther ? Reply::redirect(other.url(kCover)) : imageReply());
        const QString address = (c.onOtherServer ? other : f.server).url(kCover);

        const QByteArray body = await(f.cache->fetch(QUrl(address), f.rule()));

        EXPECT_FALSE(QImage::fromData(body).isNull());
        if (c.onOtherServer) {
            EXPECT_EQ(f.server.requestCount(), 0);
        } else {
            // Fatal on purpose: lastRequest() is dereferenced on the next line.
            ASSERT_EQ(f.server.requestCount(), 1);
            EXPECT_EQ(f.server.lastRequest()->header("Authorization"), c.serverSees);
        }
        // In the redirect row both servers get one request: the configured one sees "Bearer
        // tok-1", the target sees an empty header, so the bearer must not travel along with the
        // redirect.
        if (c.onOtherServer || c.redirectToOther) {
            ASSERT_EQ(other.requestCount(), 1);
            EXPECT_EQ(other.lastRequest()->header("Authorization"), c.otherSees);
        }
    }
}

TEST(CoverNetworkCacheTest, FailuresAreReportedAndNotKept) {
    struct Case {
        const char* name;
        Reply reply;
    };
    // Two rows answer 200 with a body that is no picture, so the status alone cannot decide. The
    // last row redirects the cover path to itself and ends only if the number of redirects is
    // limited.
    const Case cases[] = {
        {"not found", Reply::text("No such cover.", 404)},
        {"not an image", Reply::text("<html>hello</html>", 200, "text/html")},
        {"empty body", Reply::empty(200)},
        {"connection dropped", Reply::dropBeforeAnswer()},
        {"cut mid-body", imageReply(QSize(300, 300)).dropMidBody(100)},
        {"endless redirects", Reply::redirect(kCover)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoverCacheFixture f;
        f.server.on("GET", kCover, c.reply);
        const QUrl address(f.server.url(kCover));

        EXPECT_THROW(await(f.cache->fetch(address, f.rule())), CoverLoadError);
        EXPECT_FALSE(f.cache->isCached(address));

        // Nothing bad was kept: once the server has the cover, it is shown.
        f.server.on("GET", kCover, imageReply());
        EXPECT_FALSE(QImage::fromData(await(f.cache->fetch(address, f.rule()))).isNull());
    }
}

TEST(CoverNetworkCacheTest, AfterARestartACoverComesFromDisk) {
    CoverCacheFixture f;
    f.server.on("GET", kCover, imageReply());
    const QUrl address(f.server.url(kCover));

    const QByteArray first = await(f.cache->fetch(address, f.rule()));
    EXPECT_TRUE(f.cache->isCached(address));
    // Only the folder survives this; whatever the first cache object held in memory is gone.
    f.restart();
    EXPECT_TRUE(f.cache->isCached(address));
    const QByteArray second = await(f.cache->fetch(address, f.rule()));

    EXPECT_EQ(second, first);
    // The count still being 1 is what shows that the second fetch was answered from disk.
    EXPECT_EQ(f.server.requestCount(), 1);
}

TEST(CoverNetworkCacheTest, AnExpiredCoverIsRevalidatedAndKeptWhenTheServerIsGone) {
    CoverCacheFixture f;
    // An expiry in the past makes the stored copy stale at once, and the ETag gives the cache
    // something to revalidate it with.
    f.server.on(
        "GET", kCover,
        imageReply().header("Expires", "Thu, 01 Jan 1970 00:00:00 GMT").header("ETag", "\"v1\""));
    const QUrl address(f.server.url(kCover));
    const QByteArray first = await(f.cache->fetch(address, f.rule()));

    // Unchanged: the server says so and the copy on disk is used.
    f.server.on("GET", kCover, Reply::empty(304).header("ETag", "\"v1\""));
    // A 304 carries no body, so equal bytes can only come from the stored copy.
    EXPECT_EQ(await(f.cache->fetch(address, f.rule())), first);
    ASSERT_EQ(f.server.requestCount(), 2);
    EXPECT_EQ(f.server.lastRequest()->header("If-None-Match"), "\"v1\"");

    // The server cannot be reached: the stale copy is better than nothing.
    f.server.closeConnectionsOnAccept();
    EXPECT_EQ(await(f.cache->fetch(address, f.rule())), first);
}

TEST(CoverNetworkCacheTest, CallersOfOneAddressShareOneRequest) {
    CoverCacheFixture f;
    // The delay keeps the first request unanswered while the second caller arrives.
    f.server.on("GET", kCover, imageReply().delayHeaders(std::chrono::milliseconds(100)));
    const QUrl address(f.server.url(kCover));

    auto both = [&]() -> QCoro::Task<int> {
        // QCoro tasks start running when called, so both fetches are under way before either is
        // awaited. Awaiting the first before starting the second would test the cache instead of
        // the sharing.
        auto a = f.cache->fetch(address, f.rule());
        auto b = f.cache->fetch(address, f.rule());
        const QByteArray first = co_await std::move(a);
        const QByteArray second = co_await std::move(b);
        co_return first == second && !first.isEmpty() ? 1 : 0;
    };
    EXPECT_EQ(await(both()), 1);
    EXPECT_EQ(f.server.requestCount(), 1);
}

// Fetches `address` and cancels before the event loop turns; whether the fetch
// then ends as cancelled.
bool fetchCancelledAtOnce(CoverCacheFixture& f, const QUrl& address) {
    auto cancel = std::make_shared<CancelToken>();
    auto fetchAndCancel = [&]() -> QCoro::Task<bool> {
        // Runs up to its first suspension here, so the token on the next line cancels a fetch that
        // has already begun.
        auto pending = f.cache->fetch(address, f.rule(), cancel);
        cancel->cancel();
        try {
            co_await std::move(pending);
        } catch (const CoverLoadError&) {
            // Only CoverLoadError counts as cancelled; a fetch that delivers its bytes after all
            // falls through to false.
            co_return true;
        }
        co_return false;
    };
    return await(fetchAndCancel(), std::chrono::seconds(5));
}

TEST(CoverNetworkCacheTest, ARequestEveryCallerCancelledIsAbandoned) {
    CoverCacheFixture f;
    // The server never answers, so nothing but the cancellation can end this fetch.
    f.server.on("GET", kCover, Reply::hang());
    EXPECT_TRUE(fetchCancelledAtOnce(f, QUrl(f.server.url(kCover))));
}

// A reply read from disk starts from the event loop; one cancelled before that
// start still reports finished() when it comes. Nothing of the abandoned fetch
// may hear it, and the address stays usable.
TEST(CoverNetworkCacheTest, AFetchCancelledAsItStartsLeavesNothingListening) {
    struct Case {
        const char* name;
        bool onDisk;
    };
    for (const Case& c : {Case{"from disk", true}, Case{"slow network", false}}) {
        SCOPED_TRACE(c.name);
        CoverCacheFixture f;
        f.server.on("GET", kCover, imageReply().delayHeaders(std::chrono::milliseconds(200)));
        const QUrl address(f.server.url(kCover));
        // Filling the cache first makes the rounds below start replies read from disk; without it
        // they wait on the delayed network reply.
        if (c.onDisk) {
            await(f.cache->fetch(address, f.rule()));
        }
        // Each round brings its own token to the same address, so leftovers of one abandoned fetch
        // would meet the next.
        for (int round = 0; round < 5; ++round) {
            EXPECT_TRUE(fetchCancelledAtOnce(f, address));
        }
        // Whatever the replies still had to say is said now.
        test::processFor(std::chrono::milliseconds(300));
        // The 300 ms just processed outlast the 200 ms header delay, so late replies have had
        // their turn before this fetch.
        EXPECT_FALSE(QImage::fromData(await(f.cache->fetch(address, f.rule()))).isNull());
    }
}

}  // namespace
}  // namespace vorelune
