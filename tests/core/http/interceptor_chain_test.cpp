/*
 * Runs a real HttpClient against a loopback server and checks in which order interceptors see a
 * call and what their decisions do to it. The recorders of the fixture append to one shared log,
 * so comparing a single list proves both the order of the stages and that the skipped ones did not
 * run. The table gives a decision to the middle recorder alone, while its neighbours pass
 * everything on. A second suite lets an interceptor repeat a refused call through the client
 * itself, with the token and a flag on the request carrying state from the first attempt to the
 * second.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <functional>
#include <optional>

#include "core/http/http_client.h"
#include "core/http/interceptor.h"
#include "support/async.h"
#include "support/http_test_helpers.h"
#include "support/loopback_server.h"

using namespace vorelune;
using namespace vorelune::test;
using Json = nlohmann::json;

namespace {

// Logs every stage it sees; each stage may be given a decision to take.
class StageRecorder final : public Interceptor {
public:
    using Decision = std::optional<InterceptorAction>;

    // The log is borrowed, not owned, so it must outlive every call that runs through this
    // recorder.
    StageRecorder(QString name, QStringList* log) : name_(std::move(name)), log_(log) {}

    // An empty hook and a hook that returns nullopt mean the same: the stage answers next(). The
    // hook gets the shared object itself, so it may edit the request and still leave the decision
    // open.
    std::function<Decision(const std::shared_ptr<RequestOptions>&)> request;
    std::function<Decision(const std::shared_ptr<HttpResponse>&)> response;
    std::function<Decision(const HttpFailure&)> error;

    QCoro::Task<InterceptorAction> onRequest(std::shared_ptr<RequestOptions> options) override {
        // Logged before the hook runs, so a stage whose hook throws still shows up in the log.
        log_->append(name_ + ".request");
        // Calling an empty std::function would throw bad_function_call, hence the check first.
        Decision decision = request ? request(options) : std::nullopt;
        co_return decision ? *decision : InterceptorAction::next();
    }
    QCoro::Task<InterceptorAction> onResponse(std::shared_ptr<HttpResponse> answer) override {
        log_->append(name_ + ".response");
        Decision decision = response ? response(answer) : std::nullopt;
        co_return decision ? *decision : InterceptorAction::next();
    }
    // The failure comes by value and the hook sees it as const. To change it, a hook has to return
    // next() with another failure, whereas an answer can be edited in place.
    QCoro::Task<InterceptorAction> onError(HttpFailure failure) override {
        log_->append(name_ + ".error");
        Decision decision = error ? error(failure) : std::nullopt;
        co_return decision ? *decision : InterceptorAction::next();
    }

private:
    QString name_;
    QStringList* log_;
};

HttpResponse cannedAnswer(Json data) {
    HttpResponse answer;
    answer.statusCode = 200;
    answer.data = std::move(data);
    return answer;
}

class InterceptorChainTest : public ::testing::Test {
protected:
    // The routes stay on the server, which resetChain() does not touch, so one test can rebuild
    // the client for each of its cases.
    void SetUp() override {
        server.on("GET", "/ok", Reply::json({{"from", "server"}}));
        server.on("GET", "/missing", Reply::json({{"error", "nope"}}, 404));
        resetChain();
    }

    // A new client with three fresh recorders A, B and C.
    void resetChain() {
        recorders.clear();
        log.clear();
        HttpClientOptions options;
        options.baseUrl = server.baseUrl();
        // A new client together with new recorders drops the hooks of the previous case, because
        // the hooks live in the recorders.
        client = HttpClient::create(options);
        for (const char* name : {"A", "B", "C"}) {
            // Ownership is shared so that a test can still set hooks on a recorder after the
            // client has taken it. The order of adding is the order the expected logs rely on.
            recorders.push_back(std::make_shared<StageRecorder>(name, &log));
            client->addInterceptor(recorders.back());
        }
    }

    // Index 0 is A, 1 is B and 2 is C; the index is not checked.
    StageRecorder& recorder(int index) { return *recorders[index]; }

    LoopbackServer server;
    std::shared_ptr<HttpClient> client;
    // The recorders hold the address of this list, so it is emptied between cases and not
    // replaced.
    QStringList log;
    std::vector<std::shared_ptr<StageRecorder>> recorders;
};

}  // namespace

TEST_F(InterceptorChainTest, EveryInterceptorSeesEachStageInOrder) {
    await(client->get("/ok"));
    EXPECT_EQ(log, (QStringList{"A.request", "B.request", "C.request", "A.response", "B.response",
                                "C.response"}));
    log.clear();
    // A 404 travels as a failure: no response stage is logged, and the error stages run from A to
    // C as well, not backwards.
    awaitFailure(client->get("/missing"));
    EXPECT_EQ(
        log, (QStringList{"A.request", "B.request", "C.request", "A.error", "B.error", "C.error"}));
}

TEST_F(InterceptorChainTest, DecisionsShortCutTheChain) {
    // The hooks below capture this lambda by reference. That holds because each call is awaited
    // before the test body ends.
    const auto failureOf = [](const std::shared_ptr<RequestOptions>& request) {
        return HttpFailure(HttpFailureKind::Unknown, request, nullptr, "refused by B");
    };
    const struct {
        const char* label;
        std::function<void(StageRecorder&)> setUpB;
        const char* path;
        // The complete log expected, so a stage that runs without being listed fails the case too.
        QStringList stages;
        std::optional<Json> answer;  // none: the call fails
        QString failureMessage;
    } cases[] = {
        {"resolved before sending",
         [](StageRecorder& b) {
             // The call ends at B: C is not asked, and no response stage runs for the canned
             // answer.
             b.request = [](auto&) { return InterceptorAction::resolve(cannedAnswer("cached")); };
         },
         "/ok",
         {"A.request", "B.request"},
         Json("cached"),
         {}},
        {"rejected before sending: errors start from the first interceptor",
         [&](StageRecorder& b) {
             // C has not seen the request and still gets the error, since a rejection walks the
             // whole error chain and not just the interceptors already passed.
             b.request = [&](auto& r) { return InterceptorAction::reject(failureOf(r)); };
         },
         "/ok",
         {"A.request", "B.request", "A.error", "B.error", "C.error"},
         std::nullopt,
         "refused by B"},
        {"answer turned into a failure",
         [&](StageRecorder& b) {
             // B meets its own rejection again in its error stage, while C gets the error without
             // having seen the answer.
             b.response = [&](auto& a) { return InterceptorAction::reject(failureOf(a->request)); };
         },
         "/ok",
         {"A.request", "B.request", "C.request", "A.response", "B.response", "A.error", "B.error",
          "C.error"},
         std::nullopt,
         "refused by B"},
        {"answer edited in place",
         [](StageRecorder& b) {
             // No decision is returned, so the recorder goes on with next(). The edit still
             // reaches the caller because the answer is shared: {"from": "server"} arrives with
             // "seen" added.
             b.response = [](auto& a) {
                 a->data["seen"] = "B";
                 return std::nullopt;
             };
         },
         "/ok",
         {"A.request", "B.request", "C.request", "A.response", "B.response", "C.response"},
         Json{{"from", "server"}, {"seen", "B"}},
         {}},
        {"failure recovered",
         [](StageRecorder& b) {
             // The 404 turns into a normal result for the caller; C.error is skipped and no
             // response stage follows.
             b.error = [](auto&) { return InterceptorAction::resolve(cannedAnswer("fallback")); };
         },
         "/missing",
         {"A.request", "B.request", "C.request", "A.error", "B.error"},
         Json("fallback"),
         {}},
        {"failure replaced, chain goes on",
         [&](StageRecorder& b) {
             // C still runs, and the caller gets the new message in place of the failure for the
             // 404.
             b.error = [&](auto& f) { return InterceptorAction::next(failureOf(f.request())); };
         },
         "/missing",
         {"A.request", "B.request", "C.request", "A.error", "B.error", "C.error"},
         std::nullopt,
         "refused by B"},
        {"failure final, chain stops",
         [&](StageRecorder& b) {
             // Unlike a rejection from the request or response stage, one from the error stage
             // does not start the error chain again from A.
             b.error = [&](auto& f) { return InterceptorAction::reject(failureOf(f.request())); };
         },
         "/missing",
         {"A.request", "B.request", "C.request", "A.error", "B.error"},
         std::nullopt,
         "refused by B"},
    };
    for (const auto& c : cases) {
        // Has to come before setUpB, which would otherwise set its hook on a recorder that is
        // about to be dropped.
        resetChain();
        c.setUpB(recorder(1));
        if (c.answer) {
            EXPECT_EQ(await(client->get(c.path)).data, *c.answer) << c.label;
        } else {
            EXPECT_EQ(awaitFailure(client->get(c.path)).message(), c.failureMessage) << c.label;
        }
        EXPECT_EQ(log, c.stages) << c.label;
    }
}

TEST_F(InterceptorChainTest, OtherExceptionsEndTheCallUntouched) {
    // The return type is spelled out because a lambda that just throws is deduced as void, which
    // does not fit the hook's type.
    recorder(1).request = [](auto&) -> StageRecorder::Decision {
        throw std::logic_error("no settings");
    };
    try {
        await(client->get("/ok"));
        ADD_FAILURE() << "expected the interceptor's exception";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "no settings");
    }
    // The exception is no HttpFailure, so it goes past all error stages straight to the caller,
    // and the request is not sent.
    EXPECT_EQ(log, (QStringList{"A.request", "B.request"}));
    EXPECT_EQ(server.requestCount(), 0);
}

namespace {

// The flag a replaying interceptor leaves on the request it sends again.
const QString kReplayed = QStringLiteral("replayed");

// Stands in for the token interceptor: waits (as a refresh would) before
// setting the bearer header, and replays a 401 once with a new token.
class ReplayingAuth final : public Interceptor {
public:
    // Both are borrowed. The client holds this interceptor, so a shared pointer back to the client
    // would keep the two alive in a cycle.
    ReplayingAuth(HttpClient& client, QByteArray* token) : client_(client), token_(token) {}

    QCoro::Task<InterceptorAction> onRequest(std::shared_ptr<RequestOptions> request) override {
        co_await client_.clock().sleep(10ms);
        // The token is read after the wait and replaces any earlier header, so a replayed request
        // carries the new token and not the stale one.
        request->headers.set("Authorization", "Bearer " + *token_);
        co_return InterceptorAction::next();
    }

    QCoro::Task<InterceptorAction> onError(HttpFailure failure) override {
        auto request = failure.request();
        // Without the flag check, a route that answers 401 to every token would be replayed
        // without end.
        if (failure.statusCode() != 401 || request->flag(kReplayed)) {
            co_return InterceptorAction::next();
        }
        *token_ = "fresh";
        // Set before fetch, because the 401 of the replay comes back into this same method while
        // the first run is still waiting.
        request->extra[kReplayed] = true;
        std::optional<HttpFailure> replayFailure;
        try {
            // The replay passes through onRequest again, which is what puts the new token into the
            // header.
            HttpResponse answer = co_await client_.fetch(request);
            co_return InterceptorAction::resolve(std::move(answer));
        } catch (const HttpFailure& replayed) {
            replayFailure = replayed;
        }
        // Filled whenever this point is reached: success returns inside the try, and other
        // exceptions leave the coroutine. The caller sees the failure of the replay, not the first
        // one.
        co_return InterceptorAction::next(*replayFailure);
    }

private:
    HttpClient& client_;
    QByteArray* token_;
};

}  // namespace

TEST(InterceptorReplayTest, ReplayThroughFetchKeepsTheFlagsOfTheDescription) {
    LoopbackServer server;
    // Answers by token: "Bearer stale" gets a 401, "Bearer fresh" gets the name.
    server.onRequest("GET", "/api/me", [](const RecordedRequest& request) {
        return request.header("Authorization") == "Bearer fresh"
                   ? Reply::json({{"name", "Ana"}})
                   : Reply::json({{"error", "expired"}}, 401);
    });
    server.on("GET", "/api/locked", Reply::json({{"error", "locked"}}, 401));
    HttpClientOptions options;
    options.baseUrl = server.baseUrl();
    auto client = HttpClient::create(options);
    QByteArray token = "stale";
    client->addInterceptor(std::make_shared<ReplayingAuth>(*client, &token));

    RequestOptions me("GET", "/api/me");
    // A note from the caller, to show that the replay reuses the request with its extras and does
    // not build a bare one.
    me.extra[QStringLiteral("caller_note")] = "kept";
    const HttpResponse answer = await(client->request(me));
    EXPECT_EQ(answer.data, (Json{{"name", "Ana"}}));
    EXPECT_TRUE(answer.request->flag(kReplayed));
    EXPECT_EQ(answer.request->extra.value("caller_note").toString(), "kept");
    const auto seen = server.requests("GET", "/api/me");
    // An assertion, since the next lines index both entries.
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer stale");
    EXPECT_EQ(seen[1].header("Authorization"), "Bearer fresh");

    // A replay that meets 401 again is not replayed a second time.
    token = "stale";
    // This route refuses every token: the first 401 causes one replay, the second finds the flag
    // and is passed on, which makes two requests.
    const HttpFailure failure = awaitFailure(client->get("/api/locked"));
    EXPECT_EQ(failure.statusCode(), 401);
    EXPECT_TRUE(failure.request()->flag(kReplayed));
    EXPECT_EQ(server.requestCount("GET", "/api/locked"), 2);
}
