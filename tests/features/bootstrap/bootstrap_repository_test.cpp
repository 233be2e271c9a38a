/*
 * Checks what a bootstrap fetch yields for good, failing and malformed answers, and how many
 * requests and waits it takes to get there. Two retry layers are stacked: the shared client
 * retries inside each attempt of the repository, and both wait on the virtual clock, which fetch()
 * jumps while recording the waits. When the gateway errors 502, 503 and 504 outlast both layers,
 * the repository falls back to its last good document, or to the defaults if it has none. The last
 * test takes the shared client away to measure the repository's own layer.
 */
#include "features/bootstrap/data/bootstrap_repository.h"

#include <gtest/gtest.h>

#include "bootstrap_test_fixture.h"
#include "core/api/api_exception.h"
#include "core/api/clients/response_type_error.h"
#include "core/api/clients/rest_call.h"
#include "core/http/http_failure.h"
#include "core/models/record_format_error.h"

namespace vorelune::test {
namespace {

class BootstrapRepositoryTest : public BootstrapTest {
protected:
    // Looked up anew on each call, so a test that invalidates the HTTP client gets the rebuilt
    // repository from here on.
    std::shared_ptr<BootstrapRepository> repository() {
        return container->read(bootstrapRepositoryProvider);
    }
    ClockedRun<BootstrapConfig> fetch() { return runRetrying(*clock, repository()->fetch()); }

    static QString apiError(const std::exception_ptr& error) {
        const auto api = resolveApiException(error);
        return api ? api->toString() : QStringLiteral("<none>");
    }

    // Braced lists of pairs that start with a string become JSON objects, which is why a real
    // array has to be spelt Json::array.
    const Json document = {{"capabilities", {{"rift", true}}},
                           {"endpoints", {{"stream", "/s"}}},
                           {"api_version", "2"}};
};

TEST_F(BootstrapRepositoryTest, ReadsTheDocument) {
    server.on("GET", kPath, envelope(document));
    const auto run = fetch();
    ASSERT_TRUE(run.value) << apiError(run.error).toStdString();
    EXPECT_EQ(*run.value, BootstrapConfig::fromJson(document));
    EXPECT_EQ(repository()->lastConfig(), BootstrapConfig::fromJson(document));

    server.on("GET", kPath, envelope(Json::object()));
    EXPECT_EQ(*fetch().value, BootstrapConfig::defaults());
    EXPECT_TRUE(fetch().waits.empty());
}

TEST_F(BootstrapRepositoryTest, GatewayErrorsEverywhereGiveTheDefaultAfterNineRequests) {
    for (const int status : {502, 503, 504}) {
        SCOPED_TRACE(status);
        server.on("GET", kPath, Reply::empty(status));
        server.clearRequests();
        // The same repository serves all three statuses, so this relies on the earlier rounds
        // having left nothing behind to fall back on.
        const auto run = fetch();
        ASSERT_TRUE(run.value) << apiError(run.error).toStdString();
        EXPECT_EQ(*run.value, BootstrapConfig::defaults());
        EXPECT_EQ(server.requestCount("GET", kPath), 9);
        // The shared client's 250 + 500 inside each of the repository's three
        // attempts, which are 250 and 500 apart.
        EXPECT_EQ(run.waits,
                  (std::vector<Ms>{250ms, 500ms, 250ms, 250ms, 500ms, 500ms, 250ms, 500ms}));
        // The default is handed out but not remembered as a document.
        EXPECT_FALSE(repository()->lastConfig());
    }
}

TEST_F(BootstrapRepositoryTest, GatewayErrorThenAnswerGivesTheAnswer) {
    server.onSequence("GET", kPath, {Reply::empty(503), envelope(document)});
    const auto run = fetch();
    ASSERT_TRUE(run.value) << apiError(run.error).toStdString();
    EXPECT_EQ(*run.value, BootstrapConfig::fromJson(document));
    EXPECT_EQ(server.requestCount("GET", kPath), 2);
    EXPECT_EQ(run.waits, std::vector<Ms>{250ms});

    // Four gateway errors: the shared client gives up, the repository's second
    // attempt gets through.
    server.clearRequests();
    server.onSequence("GET", kPath,
                      {Reply::empty(502), Reply::empty(503), Reply::empty(504), Reply::empty(502),
                       envelope(Json::object())});
    const auto later = fetch();
    ASSERT_TRUE(later.value) << apiError(later.error).toStdString();
    // These defaults are the decoded empty object, not the fallback: the repository already
    // remembers the document from the first fetch and would have returned that.
    EXPECT_EQ(*later.value, BootstrapConfig::defaults());
    EXPECT_EQ(server.requestCount("GET", kPath), 5);
    // 502, 503 and 504 use up the client's three tries (250, 500), the repository waits 250, then
    // the last 502 costs one more client wait of 250 before the fifth request succeeds.
    EXPECT_EQ(later.waits, (std::vector<Ms>{250ms, 500ms, 250ms, 250ms}));
}

TEST_F(BootstrapRepositoryTest, OtherFailuresReachTheCallerAtOnce) {
    const struct {
        const char* name;
        Reply reply;
        QString error;
    } cases[] = {
        {"server error", Reply::empty(500), "Unknown error: HTTP 500"},
        {"not found", Reply::empty(404), "Resource not found"},
        {"envelope refused", Reply::json({{"ok", false}, {"error", "maintenance"}}),
         "Server error: maintenance"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("GET", kPath, c.reply);
        server.clearRequests();
        const auto run = fetch();
        ASSERT_FALSE(run.value);
        // A refused envelope fails with the same type as a bad status, and neither layer retries
        // it.
        EXPECT_TRUE(run.failedWith<HttpFailure>());
        EXPECT_EQ(apiError(run.error), c.error);
        EXPECT_EQ(server.requestCount("GET", kPath), 1);
        EXPECT_TRUE(run.waits.empty());
    }
}

TEST_F(BootstrapRepositoryTest, LastDocumentStandsInForGatewayErrors) {
    server.on("GET", kPath, envelope(document));
    ASSERT_TRUE(fetch().value);

    server.on("GET", kPath, Reply::empty(503));
    // Twice, to show that falling back does not use up the remembered document.
    for (int i = 0; i < 2; ++i) {
        const auto run = fetch();
        ASSERT_TRUE(run.value);
        EXPECT_EQ(*run.value, BootstrapConfig::fromJson(document));
    }
    // A wrong document fails and leaves the last good one in place.
    server.on("GET", kPath, envelope({{"api_version", 2}}));
    EXPECT_TRUE(fetch().failedWith<RecordFormatError>());
    server.on("GET", kPath, Reply::empty(504));
    EXPECT_EQ(*fetch().value, BootstrapConfig::fromJson(document));

    // A new shared client comes with a new repository that knows nothing yet.
    const auto before = repository();
    container->invalidate(httpClientProvider);
    // Holding on to the old repository keeps its address taken, so the new one cannot compare
    // equal by chance.
    EXPECT_NE(repository(), before);
    EXPECT_EQ(*fetch().value, BootstrapConfig::defaults());
}

TEST_F(BootstrapRepositoryTest, WrongDocumentsAreErrors) {
    const struct {
        const char* name;
        Json data;
        bool typeError;  // else the answer is not an object at all
    } cases[] = {
        {"version as a number", {{"api_version", 2}}, true},
        {"capabilities as a list", {{"capabilities", Json::array({"rift"})}}, true},
        {"endpoints as a text", {{"endpoints", "/api"}}, true},
        {"an array", Json::array({document}), false},
        {"null data", nullptr, false},
        {"a text", "bootstrap", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("GET", kPath, envelope(c.data));
        server.clearRequests();
        const auto run = fetch();
        EXPECT_FALSE(run.value);
        // An object with a field of the wrong type fails while the record is read; data that is no
        // object at all, null included, fails on the response type.
        if (c.typeError) {
            EXPECT_TRUE(run.failedWith<RecordFormatError>());
        } else {
            EXPECT_TRUE(run.failedWith<ResponseTypeError>());
        }
        // A malformed answer is final: one request, no retry from either layer.
        EXPECT_EQ(server.requestCount("GET", kPath), 1);
    }
}

// The repository's own retry, over a client that does not retry itself.
TEST_F(BootstrapRepositoryTest, TransientRetryWaitsAttemptTimesQuarterSecond) {
    HttpClientOptions options;
    options.baseUrl = server.baseUrl();
    const auto bare = HttpClient::create(options, clock);
    // A factory rather than a task, since each attempt needs a request of its own.
    const auto call = [bare] { return rest::fetch(bare, RequestOptions("GET", "/flaky")); };
    const BootstrapRepository repo(bare, clock);

    server.on("GET", "/flaky", Reply::empty(502));
    auto run = runRetrying(*clock, repo._withTransientRetry(call));
    // Three attempts have two gaps between them, so there is no wait after the last failure. That
    // failure is passed on as it is; turning it into a document is left to fetch().
    EXPECT_EQ(server.requestCount("GET", "/flaky"), 3);
    EXPECT_EQ(run.waits, (std::vector<Ms>{250ms, 500ms}));
    ASSERT_TRUE(run.failedWith<HttpFailure>());

    server.clearRequests();
    server.onSequence("GET", "/flaky", {Reply::empty(504), Reply::empty(503), Reply::json({1})});
    run = runRetrying(*clock, repo._withTransientRetry(call));
    ASSERT_TRUE(run.value);
    EXPECT_EQ(*run.value, Json::array({1}));
    EXPECT_EQ(run.waits, (std::vector<Ms>{250ms, 500ms}));

    server.clearRequests();
    server.onSequence("GET", "/flaky", {Reply::empty(503), Reply::empty(501)});
    run = runRetrying(*clock, repo._withTransientRetry(call));
    EXPECT_TRUE(run.failedWith<HttpFailure>());
    EXPECT_EQ(server.requestCount("GET", "/flaky"), 2);
    // 501 is not one of the retried statuses, so it ends the run after the single wait that
    // followed the 503.
    EXPECT_EQ(run.waits, std::vector<Ms>{250ms});
}

}  // namespace
}  // namespace vorelune::test
