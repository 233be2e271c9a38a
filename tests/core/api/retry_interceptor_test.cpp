/*
 * Sends real requests to a loopback server through a client that carries the retry interceptor and
 * the mapping interceptor. Back-off and time-outs run on a virtual clock, which runOnVirtualTime
 * moves on; the waits it reports show how often and how long the client paused. The server's
 * request count then tells whether a repeat was really sent. The last test skips all that and puts
 * hand-built failures to the rule that decides on a retry.
 */
#include "core/api/retry_interceptor.h"

#include <gtest/gtest.h>

#include <optional>

#include "core/api/request_flags.h"
#include "core/api/vorelune_interceptor.h"
#include "core/http/http_client.h"
#include "support/http_test_helpers.h"
#include "support/loopback_server.h"

using namespace vorelune;
using namespace vorelune::test;
using Json = nlohmann::json;

namespace {

// Gives each test a fresh server, clock and client. Members are destroyed in reverse order, so the
// fixture lets go of the client before the clock and the server it talks to.
class RetryInterceptorTest : public ::testing::Test {
protected:
    void SetUp() override {
        HttpClientOptions options;
        options.baseUrl = server.baseUrl();
        client = HttpClient::create(options, clock);
        client->addInterceptor(std::make_shared<RetryInterceptor>(*client));
        // The callback just counts. It captures the fixture, so the client must not run requests
        // once the fixture is gone.
        client->addInterceptor(std::make_shared<VoreluneInterceptor>([this] { ++loginCalls; }));
    }

    LoopbackServer server;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<HttpClient> client;
    int loginCalls = 0;
};

// An answer cut after its headers: the connection breaks mid-answer.
Reply cut() {
    // The JSON body is over 500 bytes long, so a drop after 10 falls well inside it.
    return Reply::json({{"items", std::string(500, 'i')}}).dropMidBody(10);
}

}  // namespace

TEST_F(RetryInterceptorTest, RetriesIdempotentRequestsAndReportsTheFirstFailure) {
    using Ms = std::chrono::milliseconds;
    const struct {
        const char* label;
        QByteArray method;
        // The last reply serves any further requests: the row with a single 503 still expects
        // three requests, all answered 503.
        QList<Reply> replies;
        std::optional<Json> answer;  // none: the call fails with `error`
        QString error;
        // The virtual waits in order, back-off and request time-outs alike. The time-out row reads
        // 1000 for the first attempt, 250 back-off, 1000 for the second, 500 back-off, 1000 for
        // the third.
        std::vector<Ms> waits;
        // Counts the first attempt too, so the retry count on the request is one less: three
        // requests leave kRetryCount at 2, the highest in this table.
        int requests;
        bool login;
    } cases[] = {
        {"GET 503, 503, 200",
         "GET",
         {Reply::empty(503), Reply::empty(503), Reply::json({{"n", 3}})},
         Json{{"n", 3}},
         {},
         {250ms, 500ms},
         3,
         false},
        {"GET 502, 504, 200",
         "GET",
         {Reply::empty(502), Reply::empty(504), Reply::json({{"n", 3}})},
         Json{{"n", 3}},
         {},
         {250ms, 500ms},
         3,
         false},
        {"GET 503 three times",
         "GET",
         {Reply::empty(503)},
         std::nullopt,
         "Unknown error: HTTP 503",
         {250ms, 500ms},
         3,
         false},
        // The server was reached: another failure, which is not retried.
        {"GET connection closed mid-answer",
         "GET",
         {cut(), Reply::empty(503), Reply::empty(503)},
         std::nullopt,
         "Unknown error: connection closed by the server",
         {},
         1,
         false},
        {"HEAD 503, then 200",
         "HEAD",
         {Reply::empty(503), Reply::empty(200)},
         Json(),
         {},
         {250ms},
         2,
         false},
        {"OPTIONS 502, then 204",
         "OPTIONS",
         {Reply::empty(502), Reply::empty(204)},
         Json(),
         {},
         {250ms},
         2,
         false},
        {"GET 500 is not retried",
         "GET",
         {Reply::empty(500)},
         std::nullopt,
         "Unknown error: HTTP 500",
         {},
         1,
         false},
        {"GET 404 is not retried",
         "GET",
         {Reply::empty(404)},
         std::nullopt,
         "Resource not found",
         {},
         1,
         false},
        {"POST 503 is not retried",
         "POST",
         {Reply::empty(503)},
         std::nullopt,
         "Unknown error: HTTP 503",
         {},
         1,
         false},
        {"POST connection closed mid-answer",
         "POST",
         {cut()},
         std::nullopt,
         "Unknown error: connection closed by the server",
         {},
         1,
         false},
        {"DELETE 504 is not retried",
         "DELETE",
         {Reply::empty(504)},
         std::nullopt,
         "Unknown error: HTTP 504",
         {},
         1,
         false},
        {"GET receive time-out, three times",
         "GET",
         {Reply::hang()},
         std::nullopt,
         "Network timeout",
         {1000ms, 250ms, 1000ms, 500ms, 1000ms},
         3,
         true},
    };
    int i = 0;
    for (const auto& c : cases) {
        // A path of its own for each row keeps the reply sequences and request counts of the rows
        // apart.
        const QString path = QStringLiteral("/retry/%1").arg(i++);
        server.onSequence(c.method, path, c.replies);
        loginCalls = 0;

        RequestOptions request(c.method, path);
        if (c.method == "POST") {
            request.data = Json::object();
        }
        if (c.replies.first().end == Reply::End::Hang) {
            // Only here: any pending timer is jumped to at once.
            request.receiveTimeout = 1s;
        }
        const auto run = runOnVirtualTime(*clock, client->request(request));
        EXPECT_EQ(run.waits, c.waits) << c.label;
        if (c.answer) {
            ASSERT_TRUE(run.value) << c.label;
            EXPECT_EQ(run.value->data, *c.answer) << c.label;
            EXPECT_EQ(run.value->request->intFlag(request_flags::kRetryCount), c.requests - 1)
                << c.label;
        } else {
            const HttpFailure failure = run.failure();
            const ApiException* error = resolveApiException(failure);
            ASSERT_TRUE(error) << c.label;
            EXPECT_EQ(error->toString(), c.error) << c.label;
            EXPECT_EQ(failure.request()->intFlag(request_flags::kRetryCount), c.requests - 1)
                << c.label;
        }
        // The client can be done on virtual time before the server has taken in the last request,
        // so the count gets up to 2 s to arrive. The exact comparison after it catches a request
        // too many.
        EXPECT_TRUE(
            processUntil([&] { return server.requestCount(c.method, path) >= c.requests; }, 2s))
            << c.label;
        EXPECT_EQ(server.requestCount(c.method, path), c.requests) << c.label;
        // Tells whether sign-in was asked for, not how often.
        EXPECT_EQ(loginCalls > 0, c.login) << c.label;
    }
}

TEST_F(RetryInterceptorTest, AFailureAfterTheClientClosedIsNotRetried) {
    server.onSequence("GET", "/closing", {Reply::empty(503)});
    // Under way when the client closes; its answer comes afterwards.
    auto call = client->request(RequestOptions("GET", "/closing"));
    client->close();
    const auto run = runOnVirtualTime(*clock, std::move(call));
    // A GET answered with 503 would normally bring a 250 ms wait and a second request. After
    // close() no wait happens and no timer is left behind, yet the caller still gets the mapped
    // error.
    EXPECT_TRUE(run.waits.empty());
    EXPECT_EQ(clock->pendingTimers(), 0);
    const ApiException* error = resolveApiException(run.failure());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->toString(), "Unknown error: HTTP 503");
    EXPECT_EQ(server.requestCount("GET", "/closing"), 1);
}

TEST(RetryInterceptorRuleTest, OnlyTransientFailuresOfIdempotentMethodsQualify) {
    const struct {
        // Case does not matter: get and head qualify like their upper-case forms.
        QByteArray method;
        HttpFailureKind kind;
        // 0 means that no answer came, and the loop then leaves the response null. Of the statuses
        // here 502, 503 and 504 qualify for a GET, while 500 and 429 do not.
        int status;
        bool retryable;
    } cases[] = {
        {"GET", HttpFailureKind::ConnectionError, 0, true},
        {"GET", HttpFailureKind::ConnectTimeout, 0, true},
        {"GET", HttpFailureKind::ReceiveTimeout, 0, true},
        {"GET", HttpFailureKind::SendTimeout, 0, false},
        {"GET", HttpFailureKind::BadResponse, 502, true},
        {"get", HttpFailureKind::BadResponse, 503, true},
        {"head", HttpFailureKind::BadResponse, 504, true},
        {"OPTIONS", HttpFailureKind::ConnectionError, 0, true},
        {"GET", HttpFailureKind::BadResponse, 500, false},
        {"GET", HttpFailureKind::BadResponse, 429, false},
        {"GET", HttpFailureKind::Cancel, 0, false},
        {"GET", HttpFailureKind::Unknown, 0, false},
        {"POST", HttpFailureKind::BadResponse, 503, false},
        {"PUT", HttpFailureKind::ConnectionError, 0, false},
        {"PATCH", HttpFailureKind::ConnectTimeout, 0, false},
        {"DELETE", HttpFailureKind::ReceiveTimeout, 0, false},
    };
    for (const auto& c : cases) {
        std::shared_ptr<HttpResponse> answer;
        if (c.status) {
            answer = std::make_shared<HttpResponse>();
            answer->statusCode = c.status;
        }
        const HttpFailure failure(c.kind, std::make_shared<RequestOptions>(c.method, "/x"), answer);
        EXPECT_EQ(RetryInterceptor::isRetryable(failure), c.retryable)
            << c.method.constData() << " " << toString(c.kind).toStdString() << " " << c.status;
    }
}
