#include "features/catalog/data/catalog_repository.h"

#include <gtest/gtest.h>

#include "catalog_test_fixture.h"
#include "core/api/api_exception.h"
#include "core/api/http_client_provider.h"
#include "core/http/http_failure.h"
#include "core/models/record_format_error.h"

namespace vorelune::test {
namespace {

using std::chrono_literals::operator""ms;

class CatalogRepositoryTest : public CatalogTest {
protected:
    ClockedRun<TrackLyrics> getLyrics(const QString& trackId) {
        return runRetrying(container->read(catalogRepositoryProvider)->getLyrics(trackId));
    }
};

TEST_F(CatalogRepositoryTest, ReadsSyncedPlainAndMissingLyrics) {
    const struct {
        const char* name;
        Json data;
        TrackLyrics expected;
        qsizetype lines;
    } cases[] = {
        {"synced",
         {{"lyrics", "[00:01.00]Un\n[00:02.50]Deux"}, {"synced", true}},
         {"[00:01.00]Un\n[00:02.50]Deux", true},
         2},
        {"plain",
         {{"lyrics", "Un\nDeux\nTrois"}, {"synced", false}},
         {"Un\nDeux\nTrois", false},
         3},
        {"none", {{"lyrics", nullptr}, {"synced", false}}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("GET", lyricsPath("tr-1"), envelope(c.data));
        server.clearRequests();
        const auto run = getLyrics("tr-1");
        ASSERT_TRUE(run.value);
        EXPECT_EQ(*run.value, c.expected);
        EXPECT_EQ(run.value->lines().size(), c.lines);
        EXPECT_EQ(server.requestCount("GET", lyricsPath("tr-1")), 1);
        EXPECT_TRUE(run.waits.empty());
    }
}

// The repository's attempts wrap the shared client's own resends of gateway
// errors (three sends, 250 ms and 500 ms apart).
TEST_F(CatalogRepositoryTest, GatewayErrorsAreRetriedOthersReachTheCallerAtOnce) {
    const struct {
        const char* name;
        QList<Reply> replies;  // the last one repeats
        int requests;
        std::vector<Ms> waits;
        bool succeeds;
    } cases[] = {
        {"503 then answer", {Reply::empty(503), envelope({{"lyrics", "la"}})}, 2, {250ms}, true},
        {"client gives up, repository's second attempt gets through",
         {Reply::empty(502), Reply::empty(503), Reply::empty(504), Reply::empty(503),
          envelope({{"lyrics", "la"}})},
         5,
         {250ms, 500ms, 250ms, 250ms},
         true},
        {"503 every time",
         {Reply::empty(503)},
         9,
         {250ms, 500ms, 250ms, 250ms, 500ms, 500ms, 250ms, 500ms},
         false},
        {"500", {Reply::empty(500)}, 1, {}, false},
        {"404", {Reply::empty(404)}, 1, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.onSequence("GET", lyricsPath("tr-1"), c.replies);
        server.clearRequests();
        const auto run = getLyrics("tr-1");
        EXPECT_EQ(server.requestCount("GET", lyricsPath("tr-1")), c.requests);
        EXPECT_EQ(run.waits, c.waits);
        if (c.succeeds) {
            ASSERT_TRUE(run.value);
            EXPECT_EQ(*run.value, TrackLyrics(QStringLiteral("la"), false));
        } else {
            const auto failure = run.errorAs<HttpFailure>();
            ASSERT_TRUE(failure);
            EXPECT_EQ(failure->statusCode(), c.replies.back().status);
        }
    }
}

TEST_F(CatalogRepositoryTest, UnreadableLyricsAreNotRetried) {
    server.on("GET", lyricsPath("tr-1"), envelope({{"lyrics", 12}}));
    const auto run = getLyrics("tr-1");
    EXPECT_TRUE(run.failedWith<RecordFormatError>());
    EXPECT_EQ(server.requestCount("GET", lyricsPath("tr-1")), 1);
    EXPECT_TRUE(run.waits.empty());
}

// The client is looked up at each call: a server changed since the
// repository was made is used at once.
TEST_F(CatalogRepositoryTest, EachCallUsesTheCurrentServer) {
    di::Subscription keep = container->listen(catalogRepositoryProvider, [](auto&, auto&) {});
    const auto repository = container->read(catalogRepositoryProvider);
    server.on("GET", lyricsPath("tr-1"), envelope({{"lyrics", "premier"}}));
    ASSERT_TRUE(runRetrying(repository->getLyrics("tr-1")).value);

    LoopbackServer other;
    other.on("GET", lyricsPath("tr-1"), envelope({{"lyrics", "second"}}));
    await(settings->setServerUrl(other.baseUrl()));
    container->invalidate(httpClientProvider);

    EXPECT_EQ(container->read(catalogRepositoryProvider), repository);
    const auto run = runRetrying(repository->getLyrics("tr-1"));
    ASSERT_TRUE(run.value);
    EXPECT_EQ(run.value->lyrics(), QStringLiteral("second"));
    EXPECT_EQ(other.requestCount("GET", lyricsPath("tr-1")), 1);
    EXPECT_EQ(server.requestCount("GET", lyricsPath("tr-1")), 1);
}

}  // namespace
}  // namespace vorelune::test
