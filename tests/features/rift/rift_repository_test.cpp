/*
 * Checks CastRepository through the HTTP traffic it causes: which method and path it calls, the
 * exact body it sends, and what it returns or throws for a given answer. A test scripts answers on
 * the loopback server, awaits a repository call taken from the container, then reads the recorded
 * requests back. The path helpers and the answer wrapper come from the shared fixture, whose SetUp
 * already accepts PATCH on the session routes; GET routes for sessions are left to the tests.
 */
#include "features/rift/data/rift_repository.h"

#include <gtest/gtest.h>

#include "core/http/http_failure.h"
#include "rift_test_fixture.h"

namespace vorelune::test {
namespace {

// Starts the container with no stored session id, because the path checks compare the whole list
// of recorded requests and leave no room for a session being read in the background.
class CastRepositoryTest : public RiftTest {
protected:
    void SetUp() override {
        RiftTest::SetUp();
        start(std::nullopt);
    }
    std::shared_ptr<CastRepository> repository() { return container->read(castRepositoryProvider); }

    QStringList paths() {
        QStringList out;
        for (const auto& r : server.requests()) {
            out << QString::fromLatin1(r.method) + u' ' + r.path;
        }
        return out;
    }
};

// 404 and 405 on the current path are tried once on the older one; nothing
// about that is remembered, and any other failure is not tried again.
TEST_F(CastRepositoryTest, OlderPathIsTriedOnceOn404Or405) {
    const QString get = sessionPath("s1");
    const QString legacyGet = sessionPath("s1", "sync");
    const QString patch = statePath("s1");
    const QString legacyPatch = statePath("s1", "sync");

    // `primary` and `legacy` are the statuses given by the current and the older path. `expected`
    // lists the requests in the order they must arrive, so a case with a single entry also proves
    // that the older path was left alone.
    const struct {
        const char* name;
        int primary;
        int legacy;
        bool write;
        QStringList expected;
        int failure;  // 0: success
    } cases[] = {
        {"GET 404", 404, 200, false, {"GET " + get, "GET " + legacyGet}, 0},
        {"PATCH 405", 405, 200, true, {"PATCH " + patch, "PATCH " + legacyPatch}, 0},
        {"GET 404 twice", 404, 404, false, {"GET " + get, "GET " + legacyGet}, 404},
        {"PATCH 405 then 500", 405, 500, true, {"PATCH " + patch, "PATCH " + legacyPatch}, 500},
        {"GET 500", 500, 200, false, {"GET " + get}, 500},
        {"PATCH 401", 401, 200, true, {"PATCH " + patch}, 401},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases reuse the same four paths with other answers, so routes and recorded requests
        // start afresh each time. Without the second call, paths() would still list the requests
        // of the cases before.
        server.clearRoutes();
        server.clearRequests();
        const QByteArray method = c.write ? "PATCH" : "GET";
        server.on(method, c.write ? patch : get,
                  Reply::json({{"ok", false}, {"error", "nope"}}, c.primary));
        server.on(method, c.write ? legacyPatch : legacyGet,
                  c.legacy == 200 ? envelope(Json::object({{"code", "RIFT-1"}}))
                                  : Reply::json({{"ok", false}}, c.legacy));
        // Both arms must have the same type, so the read is wrapped in a coroutine that drops the
        // session it gets. The repository is passed as a parameter because a coroutine keeps its
        // parameters in its own frame, whereas a capture would die with the temporary lambda.
        auto call = c.write ? repository()->updateSession("s1", "dev-1", Json::object(), 1)
                            : [](std::shared_ptr<CastRepository> r) -> QCoro::Task<> {
            co_await r->getSession("s1");
        }(repository());
        // The exception is kept rather than checked in the handler, so that the request list is
        // compared whether the call succeeded or failed.
        std::exception_ptr error;
        try {
            await(std::move(call));
        } catch (...) {
            error = std::current_exception();
        }
        EXPECT_EQ(paths(), c.expected);
        if (c.failure == 0) {
            EXPECT_FALSE(error);
        } else {
            try {
                std::rethrow_exception(error);
            } catch (const HttpFailure& failure) {
                // The status reported is that of the last answer: 405 followed by 500 gives 500,
                // not 405.
                EXPECT_EQ(failure.statusCode(), c.failure);
            } catch (...) {
                ADD_FAILURE() << "not an HTTP failure";
            }
        }
        // Two entries mean that the write fell back, and the older path must then receive the very
        // same bytes.
        if (c.write && c.expected.size() == 2) {
            const auto sent = server.requests();
            EXPECT_EQ(sent[0].body, sent[1].body);
        }
    }
}

// Member order is part of the format.
TEST_F(CastRepositoryTest, PatchBodyIsExact) {
    // OrderedJson keeps members in the order they are added. A plain nlohmann::json sorts its keys
    // and would put `last_command` before `session`.
    OrderedJson state = OrderedJson::object();
    state["session"] = {{"host", false}};
    state["last_command"] = "playback_state";
    await(repository()->updateSession("s1", "dev-1", state, 4));
    const auto sent = server.requests("PATCH", statePath("s1"));
    ASSERT_EQ(sent.size(), 1);
    // `updated_at` can be compared as a literal because the container runs on the virtual clock
    // and nothing here advances it.
    EXPECT_EQ(sent[0].body,
              R"({"device_id":"dev-1","state_version":4,"updated_at":"2023-11-14T22:13:20.000Z",)"
              R"("state":{"session":{"host":false},"last_command":"playback_state"}})");
    EXPECT_EQ(sent[0].header("content-type"), "application/json");
}

// A successful answer whose data is an array or null gives an empty optional, not an exception.
TEST_F(CastRepositoryTest, SessionDocumentIsAnObjectOrNothing) {
    server.on("GET", sessionPath("s1"), envelope({{"code", "RIFT-1"}}));
    server.on("GET", sessionPath("s2"), envelope(Json::array({1, 2})));
    server.on("GET", sessionPath("s3"), envelope(nullptr));
    const auto one = await(repository()->getSession("s1"));
    ASSERT_TRUE(one);
    EXPECT_EQ((*one)["code"], "RIFT-1");
    EXPECT_FALSE(await(repository()->getSession("s2")));
    EXPECT_FALSE(await(repository()->getSession("s3")));
}

// A session id typed by the user names a session and nothing else.
TEST_F(CastRepositoryTest, SessionIdIsOnePathSegment) {
    // The wildcard answers whatever path is asked for, so a badly escaped id shows up in the
    // target below instead of as a failed call.
    server.on("GET", "*", envelope(Json::object()));
    // Each slash becomes %2F, `?` %3F, `=` %3D and `#` %23, while the dots stay. Left raw, the
    // slashes would add path segments and `?` would begin a query.
    await(repository()->getSession("../../catalog/tracks?x=1#y"));
    const auto sent = server.lastRequest();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->target,
              "/api/vorelune/apps/v2/rift/sessions/..%2F..%2Fcatalog%2Ftracks%3Fx%3D1%23y");
}

}  // namespace
}  // namespace vorelune::test
