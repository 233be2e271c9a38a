/*
 * Tests the calls that read and change playlists over HTTP, against a scripted local server and at
 * two levels. The lower level calls the repository with gateway errors put before the answer, and
 * counts the requests and the waits between them. The upper level runs the actions while listeners
 * watch the list and two playlists, to see which values load again after a change. Both levels
 * take their objects from the fixture's container, so a test can change the server under them. The
 * server's request log is shared by the cases of a loop and is emptied before each run.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/api/http_client_provider.h"
#include "core/http/http_failure.h"
#include "features/library/data/playlists_repository.h"
#include "features/library/providers/playlists_providers.h"
#include "library_test_fixture.h"

namespace vorelune::test {
namespace {

class PlaylistsTest : public LibraryTest {
protected:
    static QString playlistPath(const QString& id) {
        return apiPath(QStringLiteral("/playlists/") + id);
    }
    static Json playlistJson(const QString& id, const QString& name) {
        return {{"id", id.toStdString()}, {"name", name.toStdString()}};
    }

    // Read from the container at each call and not stored, so a test holding an earlier result can
    // tell whether the container still gives the same object.
    std::shared_ptr<PlaylistsRepository> repository() {
        return container->read(playlistsRepositoryProvider);
    }
    std::shared_ptr<PlaylistsActions> actions() {
        return container->read(playlistsActionsProvider);
    }

    const QString playlistsPath = apiPath(QStringLiteral("/playlists"));
};

// Every change goes through the gateway retry; the shared client does not
// resend these methods, so each attempt is one request.
TEST_F(PlaylistsTest, ChangesRideOutGatewayErrors) {
    using Call = std::function<QCoro::Task<>(std::shared_ptr<PlaylistsRepository>)>;
    // Each operation gives the one request it should send and the value the server answers with.
    // It runs against each failure case below: 5 operations by 3 cases make 15 runs.
    const struct {
        const char* name;
        QByteArray method;
        QString path;
        Json body;  // null: none
        Json answer;
        // The lambdas capture nothing and take the repository by value, so the pointer lives in
        // the coroutine frame until the call ends.
        Call call;
    } operations[] = {
        {"create",
         "POST",
         playlistsPath,
         {{"name", "Soirée"}},
         playlistJson("p9", "Soirée"),
         [](std::shared_ptr<PlaylistsRepository> r) -> QCoro::Task<> {
             co_await r->createPlaylist(QStringLiteral("Soirée"));
         }},
        {"rename",
         "PATCH",
         playlistPath("p1"),
         {{"name", "Matin"}},
         playlistJson("p1", "Matin"),
         [](std::shared_ptr<PlaylistsRepository> r) -> QCoro::Task<> {
             co_await r->renamePlaylist("p1", QStringLiteral("Matin"));
         }},
        {"delete", "DELETE", playlistPath("p1"), nullptr, nullptr,
         [](std::shared_ptr<PlaylistsRepository> r) -> QCoro::Task<> {
             co_await r->deletePlaylist("p1");
         }},
        {"add tracks, in the order given",
         "POST",
         playlistPath("p1") + "/tracks",
         {{"track_ids", {"t3", "t1", "t2"}}},
         nullptr,
         [](std::shared_ptr<PlaylistsRepository> r) -> QCoro::Task<> {
             // The named list lives in the coroutine frame across the co_await. Its ids are
             // unsorted, so sending them in another order would fail the body comparison.
             const QStringList ids{"t3", "t1", "t2"};
             co_await r->addTracks("p1", ids);
         }},
        {"remove a track", "DELETE", playlistPath("p1") + "/tracks/t2", nullptr, nullptr,
         [](std::shared_ptr<PlaylistsRepository> r) -> QCoro::Task<> {
             co_await r->removeTrack("p1", "t2");
         }},
    };
    // Each case has one request more than it has waits. A 502 and then the answer make 2 requests
    // with 250 ms between them, a lasting 503 is given up after 3 requests with waits of 250 and
    // 500 ms, and a 500 is not tried again.
    const struct {
        const char* name;
        QList<Reply> replies;  // the last one repeats; a default reply is the answer
        int requests;
        std::vector<Ms> waits;
        int failedStatus;  // 0: succeeds
    } cases[] = {
        {"502 once", {Reply::empty(502), {}}, 2, {250ms}, 0},
        {"gateway down", {Reply::empty(503)}, 3, {250ms, 500ms}, 503},
        {"500", {Reply::empty(500)}, 1, {}, 500},
    };
    for (const auto& op : operations) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(op.name) + ", " + c.name);
            // A copy, because the case is used again for the next operation, whose answer differs.
            QList<Reply> replies = c.replies;
            // A 200 with an empty body marks the place of the answer. "502 once" becomes a 502
            // followed by this operation's envelope, while the lists ending in 503 or 500 stay as
            // they are.
            if (replies.back().status == 200 && replies.back().body.isEmpty()) {
                replies.back() = envelope(op.answer);
            }
            // The script is set anew for each run, since a sequence already played would be at its
            // last reply. The log is emptied too, so the counts below cover this run alone.
            server.onSequence(op.method, op.path, replies);
            server.clearRequests();
            const auto run = runChange(op.call(repository()));
            const auto requests = server.requests(op.method, op.path);
            EXPECT_EQ(requests.size(), c.requests);
            EXPECT_EQ(server.requestCount(), c.requests) << "nothing else was sent";
            EXPECT_EQ(run.waits, c.waits);
            // Each attempt must carry the full body again, not just the first one.
            for (const auto& request : requests) {
                if (op.body.is_null()) {
                    EXPECT_TRUE(request.body.isEmpty());
                } else {
                    EXPECT_EQ(request.json(), op.body);
                }
            }
            if (c.failedStatus == 0) {
                EXPECT_TRUE(run.value);
            } else {
                const auto failure = run.errorAs<HttpFailure>();
                // Stops here when the error is of another type, because the next line reads
                // through the pointer.
                ASSERT_TRUE(failure);
                EXPECT_EQ(failure->statusCode(), c.failedStatus);
            }
        }
    }
}

// The reads go through the same retry, around the shared client's resends.
TEST_F(PlaylistsTest, ReadsRideOutGatewayErrors) {
    // The client sends up to 3 requests within one attempt of the outer retry. The three 503
    // replies use up the first attempt, and the second attempt gets the list with its first
    // request, which makes 4.
    server.onSequence("GET", playlistsPath,
                      {Reply::empty(503), Reply::empty(503), Reply::empty(503),
                       envelope({playlistJson("p1", "Un"), playlistJson("p2", "Deux")})});
    server.on("GET", playlistPath("p1"), Reply::empty(504));
    const auto list = runRetrying(repository()->getPlaylists());
    ASSERT_TRUE(list.value);
    EXPECT_EQ(list.value->size(), 2);
    EXPECT_EQ(server.requestCount("GET", playlistsPath), 4);

    const auto one = runRetrying(repository()->getPlaylist("p1"));
    EXPECT_TRUE(one.failedWith<HttpFailure>());
    // The 504 never ends, so both layers run out: 3 attempts of 3 requests each make 9.
    EXPECT_EQ(server.requestCount("GET", playlistPath("p1")), 9);
}

// The client is looked up at each call: a server changed since the
// repository was made is used at once.
TEST_F(PlaylistsTest, EachCallUsesTheCurrentServer) {
    const auto keep = show(playlistsRepositoryProvider);
    const auto held = repository();
    server.on("POST", playlistsPath, envelope(playlistJson("p1", "Ici")));
    ASSERT_TRUE(runRetrying(held->createPlaylist("Ici")).value);

    LoopbackServer other;
    other.on("POST", playlistsPath, envelope(playlistJson("p2", "Ailleurs")));
    // The new address is stored before the client is invalidated, so the client built next reads
    // the new one.
    await(settings->setServerUrl(other.baseUrl()));
    container->invalidate(httpClientProvider);

    // The same object as before the switch: the new address can't have come from a rebuilt
    // repository.
    ASSERT_EQ(repository(), held);
    const auto run = runRetrying(held->createPlaylist("Ailleurs"));
    ASSERT_TRUE(run.value);
    EXPECT_EQ(run.value->name(), QStringLiteral("Ailleurs"));
    // One POST on each server shows that the second creation went to the new one and was not also
    // sent to the old one.
    EXPECT_EQ(other.requestCount("POST", playlistsPath), 1);
    EXPECT_EQ(server.requestCount("POST", playlistsPath), 1);
}

// Only once the server agreed are the values the change touched fetched
// again: the list first, then that playlist, never another one.
TEST_F(PlaylistsTest, ActionsFetchAgainWhatTheyChanged) {
    server.on("GET", playlistsPath,
              envelope({playlistJson("p1", "Un"), playlistJson("p2", "Deux")}));
    server.on("GET", playlistPath("p1"),
              envelope({{"id", "p1"}, {"name", "Un"}, {"tracks", tracksJson({"t1", "t2"})}}));
    server.on("GET", playlistPath("p2"), envelope(playlistJson("p2", "Deux")));
    server.on("POST", playlistsPath, envelope(playlistJson("p3", "Trois")));
    server.on("PATCH", playlistPath("p1"), envelope(playlistJson("p1", "Un bis")));
    // The wildcard answers both deletions used below, that of the playlist itself and that of its
    // track under /tracks/t1.
    server.on("DELETE", playlistPath("p1") + "*", envelope(nullptr));
    server.on("POST", playlistPath("p1") + "/tracks", envelope(nullptr));

    // Declared before the subscriptions, whose listeners write to it by reference, so it is
    // destroyed after them.
    QStringList fetched;
    const auto record = [&fetched](const char* name) {
        return [&fetched, name](const auto&, const auto& next) {
            // Only a change to loading is noted. The arrival of the data is skipped, so one fetch
            // adds one name, in the order the fetches start.
            if (next.isLoading()) {
                fetched << QString::fromLatin1(name);
            }
        };
    };
    const auto list = container->listen(playlistsProvider, record("list"));
    const auto p1 = container->listen(playlistDetailProvider("p1"), record("p1"));
    // No case expects "p2": it is there to show that a change to one playlist leaves another
    // alone.
    const auto p2 = container->listen(playlistDetailProvider("p2"), record("p2"));
    // The first loads must end before the cases start, or they would be counted as fetches caused
    // by a change.
    ASSERT_EQ(settled(playlistsProvider).requireValue().size(), 2);
    ASSERT_EQ(settled(playlistDetailProvider("p1")).requireValue().tracks().size(), 2);
    ASSERT_TRUE(settled(playlistDetailProvider("p2")).isData());

    using Action = std::function<QCoro::Task<>(std::shared_ptr<PlaylistsActions>)>;
    const struct {
        const char* name;
        Action action;
        QStringList expected;
    } cases[] = {
        {"create",
         [](std::shared_ptr<PlaylistsActions> a) -> QCoro::Task<> {
             const Playlist created = co_await a->create(QStringLiteral("Trois"));
             EXPECT_EQ(created.id(), QStringLiteral("p3"));
         },
         {"list"}},
        {"rename",
         [](std::shared_ptr<PlaylistsActions> a) -> QCoro::Task<> {
             co_await a->rename("p1", QStringLiteral("Un bis"));
         },
         {"list", "p1"}},
        {"delete",
         [](std::shared_ptr<PlaylistsActions> a) -> QCoro::Task<> {
             co_await a->deletePlaylist("p1");
         },
         {"list", "p1"}},
        {"add tracks",
         [](std::shared_ptr<PlaylistsActions> a) -> QCoro::Task<> {
             const QStringList ids{"t3"};
             co_await a->addTracks("p1", ids);
         },
         {"list", "p1"}},
        {"remove a track",
         [](std::shared_ptr<PlaylistsActions> a) -> QCoro::Task<> {
             co_await a->removeTrack("p1", "t1");
         },
         {"list", "p1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The loaded values carry over from one case to the next, so both logs start empty each
        // time.
        fetched.clear();
        server.clearRequests();
        const auto run = runChange(c.action(actions()));
        ASSERT_TRUE(run.value);
        EXPECT_EQ(fetched, c.expected);
        // Waits for the new fetches to end, so that their requests are in the log when counted and
        // none runs on into the next case.
        ASSERT_TRUE(settled(playlistsProvider).isData());
        ASSERT_TRUE(settled(playlistDetailProvider("p1")).isData());
        EXPECT_EQ(server.requestCount("GET", playlistsPath), 1);
        EXPECT_EQ(server.requestCount("GET", playlistPath("p1")),
                  c.expected.contains("p1") ? 1 : 0);
        EXPECT_EQ(server.requestCount("GET", playlistPath("p2")), 0);
    }

    // A refused change leaves every value as it was.
    server.on("PATCH", playlistPath("p1"), Reply::empty(500));
    fetched.clear();
    server.clearRequests();
    const auto refused = runChange(actions()->rename("p1", QStringLiteral("Non")));
    EXPECT_TRUE(refused.failedWith<HttpFailure>());
    EXPECT_TRUE(fetched.isEmpty());
    EXPECT_EQ(server.requestCount(), 1);
}

}  // namespace
}  // namespace vorelune::test
