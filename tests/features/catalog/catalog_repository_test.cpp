/*
 * Checks how the catalogue repository reads answers, repeats failed calls and falls back on
 * remembered tracks. Each test tells the loopback server what to reply and runs a call with
 * runRetrying(), which gives back the value or the error together with the waits made on the
 * virtual clock. Request counts and waits are compared exactly, because retries happen on two
 * levels, in the client and in the repository around it. Tests of the track fallback keep one
 * repository across calls, as the remembered list lives in it.
 */
#include "features/catalog/data/catalog_repository.h"

#include <gtest/gtest.h>

#include "catalog_test_fixture.h"
#include "core/api/api_exception.h"
#include "core/api/http_client_provider.h"
#include "core/api/providers/catalog_client_provider.h"
#include "core/di/async_value.h"
#include "core/http/http_failure.h"
#include "core/models/record_format_error.h"

namespace vorelune::test {
namespace {

using std::chrono_literals::operator""ms;

// Offers two ways to a repository: the container's shared one, used by getLyrics(), and separate
// ones from freshRepository() for tests in which a remembered list would matter.
class CatalogRepositoryTest : public CatalogTest {
protected:
    ClockedRun<TrackLyrics> getLyrics(const QString& trackId) {
        return runRetrying(container->read(catalogRepositoryProvider)->getLyrics(trackId));
    }

    // A repository of its own, with an empty cache, on the app's client.
    std::shared_ptr<CatalogRepository> freshRepository() {
        // The repository gets a function that finds the client, not the client itself, so the
        // lookup happens when a call needs it.
        return std::make_shared<CatalogRepository>(
            [this] { return container->read(catalogClientProvider); }, clock);
    }

    static Json trackJson(const QString& id, const QString& title) {
        return {{"id", id.toStdString()}, {"title", title.toStdString()}};
    }
    static QStringList titles(const QList<Track>& tracks) {
        QStringList out;
        for (const Track& track : tracks) {
            out << track.title();
        }
        return out;
    }

    const QString tracksPath = apiPath(QStringLiteral("/catalog/tracks"));
};

// Missing lyrics are a valid answer: a null text gives the same value as a default TrackLyrics,
// with no lines, and no error.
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
        // Starts the count afresh, so that each case sees its own single request.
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
    // Three sends per attempt and three attempts make nine requests with eight waits between them.
    // The "503 every time" row reads as 250, 500 in the client, 250 in the repository, 250, 500 in
    // the client, 500 in the repository, then 250, 500 in the client. In the row with five
    // requests, the client uses up its three sends, and the repository's second attempt succeeds
    // on its second send.
    const struct {
        const char* name;
        QList<Reply> replies;  // the last one repeats
        int requests;
        // Waits of both levels in one list, in the order they happen.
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
            // The answer has no "synced" field, which is read as false.
            EXPECT_EQ(*run.value, TrackLyrics(QStringLiteral("la"), false));
        } else {
            const auto failure = run.errorAs<HttpFailure>();
            ASSERT_TRUE(failure);
            // The caller gets the status of the last reply, not that of the first failure.
            EXPECT_EQ(failure->statusCode(), c.replies.back().status);
        }
    }
}

// Every operation goes through the same retry, and only gateway errors are
// retried by it.
TEST_F(CatalogRepositoryTest, EveryOperationRetriesGatewayErrorsOnly) {
    using Call = std::function<QCoro::Task<int>(std::shared_ptr<CatalogRepository>)>;
    // Four operations are run against four patterns of replies, sixteen runs in all, so a method
    // that skipped the shared retry would show up under its own name.
    const struct {
        const char* name;
        QString path;
        Json answer;
        // Turns each operation's result into a number that is 1 when it is right: the size of a
        // list of one, or whether the id matches. One check then serves them all. The repository
        // is taken by value, so the coroutine keeps it alive while it waits.
        Call call;
    } operations[] = {
        {"albums", apiPath("/catalog/albums"), Json::array({{{"id", "a1"}}}),
         [](std::shared_ptr<CatalogRepository> r) -> QCoro::Task<int> {
             co_return static_cast<int>((co_await r->getAlbums()).size());
         }},
        {"tracks", tracksPath, Json::array({trackJson("t1", "Un")}),
         [](std::shared_ptr<CatalogRepository> r) -> QCoro::Task<int> {
             co_return static_cast<int>((co_await r->getTracks()).size());
         }},
        {"album",
         apiPath("/catalog/albums/a1"),
         {{"id", "a1"}},
         [](std::shared_ptr<CatalogRepository> r) -> QCoro::Task<int> {
             co_return (co_await r->getAlbum("a1")).id() == "a1" ? 1 : 0;
         }},
        {"track", apiPath("/catalog/tracks/t1"), trackJson("t1", "Un"),
         [](std::shared_ptr<CatalogRepository> r) -> QCoro::Task<int> {
             co_return (co_await r->getTrack("t1")).id() == "t1" ? 1 : 0;
         }},
    };
    const struct {
        const char* name;
        QList<Reply> replies;  // the last one repeats; an empty answer is the operation's own
        int requests;
        std::vector<Ms> waits;
        // Doubles as the expected outcome: 0 asks for a value, anything else for a failure with
        // that status.
        int failedStatus;  // 0: succeeds
    } cases[] = {
        {"client rides out two 503s",
         {Reply::empty(503), Reply::empty(503), {}},
         3,
         {250ms, 500ms},
         0},
        {"503 every time",
         {Reply::empty(503)},
         9,
         {250ms, 500ms, 250ms, 250ms, 500ms, 500ms, 250ms, 500ms},
         503},
        {"500", {Reply::empty(500)}, 1, {}, 500},
        {"404", {Reply::empty(404)}, 1, {}, 404},
    };
    for (const auto& op : operations) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(op.name) + ", " + c.name);
            QList<Reply> replies = c.replies;
            // A default reply, with status 200 and no body, marks the place for the operation's
            // own answer, since the patterns are shared and cannot know it. Only the last reply of
            // a pattern is looked at.
            if (replies.back().status == 200 && replies.back().body.isEmpty()) {
                replies.back() = envelope(op.answer);
            }
            server.onSequence("GET", op.path, replies);
            server.clearRequests();
            // A new repository for each run matters for the track operations: a list remembered
            // from the first, successful pattern would answer for the failures that follow.
            const auto run = runRetrying(op.call(freshRepository()));
            EXPECT_EQ(server.requestCount("GET", op.path), c.requests);
            EXPECT_EQ(run.waits, c.waits);
            if (c.failedStatus == 0) {
                ASSERT_TRUE(run.value);
                EXPECT_EQ(*run.value, 1);
            } else {
                const auto failure = run.errorAs<HttpFailure>();
                ASSERT_TRUE(failure);
                EXPECT_EQ(failure->statusCode(), c.failedStatus);
            }
        }
    }
}

// The last good track list answers for any failure, as if the call had
// succeeded, as long as it holds a track; every success replaces it.
TEST_F(CatalogRepositoryTest, TrackListFallsBackToTheLastGoodList) {
    const auto repository = freshRepository();
    server.on("GET", tracksPath, Reply::empty(500));
    // Nothing has been remembered yet, so the first failure reaches the caller, and the cache
    // reports that it has no list at all.
    EXPECT_TRUE(runRetrying(repository->getTracks()).failedWith<HttpFailure>());
    EXPECT_FALSE(repository->cachedTracks());

    Json ten = Json::array();
    QStringList tenTitles;
    for (int i = 1; i <= 10; ++i) {
        ten.push_back(trackJson(QStringLiteral("t%1").arg(i), QStringLiteral("Titre %1").arg(i)));
        tenTitles << QStringLiteral("Titre %1").arg(i);
    }
    server.on("GET", tracksPath, envelope(ten));
    auto run = runRetrying(repository->getTracks());
    ASSERT_TRUE(run.value);
    EXPECT_EQ(titles(*run.value), tenTitles);

    // The fallback is wider than the retry. It also covers answers that arrive with a good status
    // but cannot be used, such as a null in place of the list or a refusal inside the envelope.
    const struct {
        const char* name;
        Reply reply;
    } failures[] = {
        {"500", Reply::empty(500)},
        {"404", Reply::empty(404)},
        {"gateway down", Reply::empty(503)},
        {"not a list", envelope(nullptr)},
        {"refused by the envelope", Reply::json({{"ok", false}, {"error", "maintenance"}})},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        server.on("GET", tracksPath, f.reply);
        // The same repository serves all five failures in turn, which shows that falling back does
        // not use up or change the remembered list.
        run = runRetrying(repository->getTracks());
        ASSERT_TRUE(run.value) << "the failure reached the caller: "
                               << di::describeException(run.error).toStdString();
        EXPECT_EQ(titles(*run.value), tenTitles);
    }

    // An empty list is a list like any other: it replaces the cache, and then
    // there is nothing to stand in for a failure.
    server.on("GET", tracksPath, envelope(Json::array()));
    run = runRetrying(repository->getTracks());
    ASSERT_TRUE(run.value);
    EXPECT_TRUE(run.value->isEmpty());
    // Remembered but empty, which differs from never loaded: the cache now holds a list, and that
    // list has no track to offer. The 500 below therefore reaches the caller.
    ASSERT_TRUE(repository->cachedTracks());
    EXPECT_TRUE(repository->cachedTracks()->isEmpty());

    server.on("GET", tracksPath, Reply::empty(500));
    const auto failure = runRetrying(repository->getTracks()).errorAs<HttpFailure>();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->statusCode(), 500);
}

TEST_F(CatalogRepositoryTest, TrackDetailFallsBackToTheFirstCachedTrackWithThatId) {
    const auto repository = freshRepository();
    const QString t1Path = apiPath("/catalog/tracks/t1");
    server.on("GET", t1Path, Reply::empty(500));
    // Without a remembered list there is nowhere to look the track up, so the failure stands.
    EXPECT_TRUE(runRetrying(repository->getTrack("t1")).failedWith<HttpFailure>()) << "no list yet";

    // "t1" appears twice on purpose: the fallback further down must give "Un", the first match,
    // and not "Un bis".
    server.on(
        "GET", tracksPath,
        envelope({trackJson("t1", "Un"), trackJson("t2", "Deux"), trackJson("t1", "Un bis")}));
    ASSERT_TRUE(runRetrying(repository->getTracks()).value);

    // A good answer is taken as it is, and the list is left alone.
    server.on("GET", t1Path, envelope(trackJson("t1", "Un du serveur")));
    auto run = runRetrying(repository->getTrack("t1"));
    ASSERT_TRUE(run.value);
    EXPECT_EQ(run.value->title(), QStringLiteral("Un du serveur"));
    // The detail's newer title is not written into the list, so a later fallback still gives the
    // title from the list.
    EXPECT_EQ(
        titles(*repository->cachedTracks()),
        QStringList({QStringLiteral("Un"), QStringLiteral("Deux"), QStringLiteral("Un bis")}));

    server.on("GET", t1Path, Reply::empty(503));
    run = runRetrying(repository->getTrack("t1"));
    ASSERT_TRUE(run.value);
    EXPECT_EQ(run.value->title(), QStringLiteral("Un"));
    // The count runs on from the start of the test: one request for the 500, one for the good
    // answer, and nine for the 503 before the remembered track is used.
    EXPECT_EQ(server.requestCount("GET", t1Path), 2 + 9) << "the retry runs first";

    // "t3" is not in the remembered list, so its 404 goes to the caller unchanged.
    server.on("GET", apiPath("/catalog/tracks/t3"), Reply::empty(404));
    const auto failure = runRetrying(repository->getTrack("t3")).errorAs<HttpFailure>();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->statusCode(), 404);
}

// A number where text is expected is a format error and not a gateway error, so there is one
// request and no wait. Unlike the track list, lyrics have no earlier value to fall back on.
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
    // Keeps the repository's provider in use for the whole test. Without a listener it could be
    // dropped and made anew between reads, and the comparison of the two pointers below would
    // prove nothing.
    di::Subscription keep = container->listen(catalogRepositoryProvider, [](auto&, auto&) {});
    const auto repository = container->read(catalogRepositoryProvider);
    server.on("GET", lyricsPath("tr-1"), envelope({{"lyrics", "premier"}}));
    ASSERT_TRUE(runRetrying(repository->getLyrics("tr-1")).value);

    LoopbackServer other;
    other.on("GET", lyricsPath("tr-1"), envelope({{"lyrics", "second"}}));
    // Changing the setting comes first; the invalidation then has the HTTP client built again with
    // the new address.
    await(settings->setServerUrl(other.baseUrl()));
    container->invalidate(httpClientProvider);

    // Still the same repository, so reaching the second server has to come from looking the client
    // up again.
    EXPECT_EQ(container->read(catalogRepositoryProvider), repository);
    const auto run = runRetrying(repository->getLyrics("tr-1"));
    ASSERT_TRUE(run.value);
    EXPECT_EQ(run.value->lyrics(), QStringLiteral("second"));
    EXPECT_EQ(other.requestCount("GET", lyricsPath("tr-1")), 1);
    // The first server saw only the call made before the change.
    EXPECT_EQ(server.requestCount("GET", lyricsPath("tr-1")), 1);
}

}  // namespace
}  // namespace vorelune::test
