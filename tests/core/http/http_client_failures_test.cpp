/*
 * Checks how HttpClient reports exchanges that go wrong, using loopback servers and listeners that
 * stall, close early or never accept. The tests start requests, wait for the outcome in the event
 * loop and compare the failure kind, message, status or elapsed time with the phase that broke.
 * Two of them launch more requests than Qt opens connections for, through small coroutines that
 * tally the results, because the queueing inside Qt shows only when several requests run at once.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <functional>
#include <vector>

#include "core/http/http_client.h"
#include "support/async.h"
#include "support/http_test_helpers.h"
#include "support/http_unresponsive_listener.h"
#include "support/loopback_server.h"

using namespace vorelune;
using namespace vorelune::test;

namespace {

// A port that was free a moment ago: nothing listens there.
quint16 closedPort() {
    QTcpServer probe;
    // Port 0 lets the system pick a free port. It has to be read before close, since a server that
    // is not listening reports port 0.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// All three limits are equal, so the elapsed time cannot tell which one fired; the tests rely on
// the failure kind for that.
HttpClientOptions shortTimeouts() {
    HttpClientOptions options;
    options.connectTimeout = 300ms;
    options.sendTimeout = 300ms;
    options.receiveTimeout = 300ms;
    return options;
}

}  // namespace

TEST(HttpClientFailuresTest, EachTimeOutFiresInItsOwnPhase) {
    LoopbackServer server;
    server.on("*", "/silent", Reply::hang());
    // The delay is five times the 300 ms receive time-out, so the time-out has to fire long before
    // the headers arrive.
    server.on("GET", "/late-headers", Reply::json({{"a", 1}}).delayHeaders(1500ms));
    // Here the headers do arrive, so this case shows that the receive time-out also covers a body
    // that falls silent.
    server.on("GET", "/stalled-body", Reply::text(QByteArray(4000, 'x')).stallMidBody(100));
    UnresponsiveListener noHandshake(UnresponsiveListener::Mode::NoHandshake);
    UnresponsiveListener noReads(UnresponsiveListener::Mode::NoReads);
    auto client = HttpClient::create(shortTimeouts());

    const struct {
        const char* label;
        // A function rather than a finished request, so each one is built when its case runs and
        // the 64 MiB upload body exists only during its own case.
        std::function<RequestOptions()> request;
        HttpFailureKind kind;
    } cases[] = {
        {"server never accepts", [&] { return RequestOptions("GET", noHandshake.url("/x")); },
         HttpFailureKind::ConnectTimeout},
        {"server accepts and never answers",
         [&] { return RequestOptions("GET", server.url("/silent")); },
         HttpFailureKind::ReceiveTimeout},
        {"bodiless POST, never answered",
         [&] { return RequestOptions("POST", server.url("/silent")); },
         HttpFailureKind::ReceiveTimeout},
        {"DELETE, never answered", [&] { return RequestOptions("DELETE", server.url("/silent")); },
         HttpFailureKind::ReceiveTimeout},
        {"headers come too late",
         [&] { return RequestOptions("GET", server.url("/late-headers")); },
         HttpFailureKind::ReceiveTimeout},
        {"body stops midway", [&] { return RequestOptions("GET", server.url("/stalled-body")); },
         HttpFailureKind::ReceiveTimeout},
        {"body cannot be sent",
         [&] {
             RequestOptions upload("POST", noReads.url("/upload"));
             // 64 MiB is far more than the socket buffers take in. With a peer that never reads,
             // the upload gets stuck partway and the failure belongs to the send phase.
             upload.rawBody = QByteArray(64 * 1024 * 1024, 'u');
             upload.headers.set("Content-Type", "application/octet-stream");
             return upload;
         },
         HttpFailureKind::SendTimeout},
        {"small body sent, no answer",
         [&] {
             RequestOptions upload("POST", noReads.url("/upload"));
             // The same listener that never reads, but this body is small enough to fit in the
             // socket buffers. It counts as sent, so the wait that runs out is the one for the
             // answer.
             upload.data = nlohmann::ordered_json{{"a", 1}};
             return upload;
         },
         HttpFailureKind::ReceiveTimeout},
    };
    for (const auto& c : cases) {
        QElapsedTimer elapsed;
        elapsed.start();
        const HttpFailure failure = awaitFailure(client->request(c.request()), 5s);
        EXPECT_EQ(failure.kind(), c.kind) << c.label << ": " << failure.toString().toStdString();
        // Leaves room above the 300 ms limit, yet fails if two or more phases were waited out at
        // much greater length than configured.
        EXPECT_LT(elapsed.elapsed(), 1500) << c.label;
    }
}

TEST(HttpClientFailuresTest, SlowBodyThatKeepsComingIsNotCutOff) {
    LoopbackServer server;
    // About 1.8 s in all, never silent for the 1 s receive time-out.
    server.on("GET", "/slow", Reply::text(QByteArray(1200, 's')).trickle(100, 150ms));
    HttpClientOptions options;
    options.receiveTimeout = 1s;
    auto client = HttpClient::create(options);
    QElapsedTimer elapsed;
    elapsed.start();
    const HttpResponse answer = await(client->get(server.url("/slow")));
    EXPECT_EQ(answer.data.get<std::string>(), std::string(1200, 's'));
    // 1200 bytes in pieces of 100 are 12 pieces, 150 ms apart. Passing 1500 ms proves the exchange
    // outlasted the 1 s limit, so the limit measures silence and not the total duration.
    EXPECT_GT(elapsed.elapsed(), 1500);
}

// Only a server that cannot be reached is a connection error; one that
// accepted the connection and then closed it is another failure.
TEST(HttpClientFailuresTest, ClosedConnectionsAreOtherFailuresUnreachableServersConnectionErrors) {
    LoopbackServer server;
    server.on("GET", "/closed", Reply::dropBeforeAnswer());
    server.on("GET", "/cut", Reply::json({{"items", std::string(2000, 'i')}}).dropMidBody(50));
    // A chunked answer announces no total length, so the cut shows only in the unfinished chunk,
    // unlike the JSON answer above.
    server.on(
        "GET", "/cut-chunked",
        Reply::text(QByteArray(5000, 'c'), 200, "application/json").chunked().dropMidBody(900));
    LoopbackServer closing;
    closing.closeConnectionsOnAccept();
    auto client = HttpClient::create(shortTimeouts());

    const struct {
        const char* label;
        QString url;
        HttpFailureKind kind;
        const char* message;
        int status;  // of the partial answer, 0 when none
    } cases[] = {
        {"closed right after accepting", closing.url("/x"), HttpFailureKind::Unknown,
         "connection closed by the server", 0},
        {"closed before answering", server.url("/closed"), HttpFailureKind::Unknown,
         "connection closed by the server", 0},
        {"closed mid-body", server.url("/cut"), HttpFailureKind::Unknown,
         "connection closed by the server", 200},
        {"closed mid-chunk", server.url("/cut-chunked"), HttpFailureKind::Unknown,
         "connection closed by the server", 200},
        {"nothing listening", QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort()),
         HttpFailureKind::ConnectionError, "connection refused", 0},
    };
    for (const auto& c : cases) {
        const HttpFailure failure = awaitFailure(client->get(c.url));
        EXPECT_EQ(failure.kind(), c.kind) << c.label << ": " << failure.toString().toStdString();
        // The four closed cases share one kind and message. The status tells how far they got: 200
        // once the headers had arrived, 0 when no answer had begun.
        EXPECT_EQ(failure.message().toStdString(), c.message) << c.label;
        EXPECT_EQ(failure.statusCode(), c.status) << c.label;
    }
}

// Qt opens at most six connections to a host and holds further requests until
// one frees up: that wait is not a connection being set up.
TEST(HttpClientFailuresTest, RequestsQueuedBehindBusyConnectionsDoNotTimeOutAsConnects) {
    LoopbackServer server;
    // The delay is longer than the 5 s connect time-out. The seventh request waits about 6 s for a
    // free connection and 6 s more for its answer, some 12 s in all, so counting the queue as
    // connecting would fail it.
    server.on("GET", "/slow", Reply::json({{"slow", true}}).delayHeaders(6s));
    HttpClientOptions options;
    options.baseUrl = server.baseUrl();
    options.connectTimeout = 5s;
    options.receiveTimeout = 30s;
    auto client = HttpClient::create(options);

    constexpr int kRequests = 7;
    int succeeded = 0;
    std::vector<QString> failures;
    // The captures live in the lambda object, not in the coroutine frame, so this object must
    // outlive every run. The task is taken by value and moved into the frame for the same reason.
    auto one = [&](QCoro::Task<HttpResponse> task) -> QCoro::Task<> {
        try {
            const HttpResponse answer = co_await std::move(task);
            // An answer with other data adds to neither tally, so the wait below would run out and
            // fail the test.
            if (answer.data == nlohmann::json{{"slow", true}}) {
                ++succeeded;
            }
        } catch (const HttpFailure& failure) {
            failures.push_back(failure.toString());
        }
    };
    // QCoro tasks start at once, so all seven requests are under way before the event loop is next
    // run.
    std::vector<QCoro::Task<>> runs;
    for (int i = 0; i < kRequests; ++i) {
        runs.push_back(one(client->get("/slow")));
    }
    ASSERT_TRUE(processUntil(
        [&] { return succeeded + static_cast<int>(failures.size()) == kRequests; }, 30s));
    EXPECT_EQ(succeeded, kRequests);
    for (const QString& failure : failures) {
        ADD_FAILURE() << failure.toStdString();
    }
    // The seventh really waited for a connection to free up.
    EXPECT_LE(server.connectionCount(), 6);
}

// A request held in Qt's queue while its connection never comes up is still
// bounded by the connect time-out, whether or not Qt named it when it
// started connecting.
TEST(HttpClientFailuresTest, QueuedRequestsToAServerThatNeverAcceptsTimeOut) {
    UnresponsiveListener noHandshake(UnresponsiveListener::Mode::NoHandshake);
    auto client = HttpClient::create(shortTimeouts());

    // Two more than the six connections Qt opens to a host, so two requests sit in its queue
    // behind connections that never come up.
    constexpr int kRequests = 8;
    std::vector<HttpFailureKind> kinds;
    auto one = [&](QCoro::Task<HttpResponse> task) -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (const HttpFailure& failure) {
            kinds.push_back(failure.kind());
        }
    };
    QElapsedTimer elapsed;
    elapsed.start();
    std::vector<QCoro::Task<>> runs;
    for (int i = 0; i < kRequests; ++i) {
        runs.push_back(one(client->get(noHandshake.url(QStringLiteral("/x%1").arg(i)))));
    }
    // Only an HttpFailure adds a kind. A request that succeeded would leave the count short of
    // eight and fail here.
    ASSERT_TRUE(processUntil([&] { return static_cast<int>(kinds.size()) == kRequests; }, 10s));
    for (const HttpFailureKind kind : kinds) {
        EXPECT_EQ(kind, HttpFailureKind::ConnectTimeout) << toString(kind).toStdString();
    }
    // Even if the queued two began their 300 ms only after the first six had given up, all would
    // end near 600 ms. The bound leaves slack on top of that.
    EXPECT_LT(elapsed.elapsed(), 3000);
}

TEST(HttpClientFailuresTest, BodyEndedByAClosedConnectionIsCheckedAsJson) {
    LoopbackServer server;
    // With the end of the body marked only by the closing connection, HTTP itself cannot tell a
    // cut from a normal end. The missing brackets come to light when the JSON is parsed.
    server.on("GET", "/truncated",
              Reply::text(R"({"items":[1,2)", 200, "application/json").closeDelimited());
    server.on("GET", "/whole",
              Reply::text(R"({"items":[1,2]})", 200, "application/json").closeDelimited());
    auto client = HttpClient::create(shortTimeouts());
    EXPECT_EQ(awaitFailure(client->get(server.url("/truncated"))).message(),
              "malformed JSON answer");
    EXPECT_EQ(await(client->get(server.url("/whole"))).data, (nlohmann::json{{"items", {1, 2}}}));
}

TEST(HttpClientFailuresTest, UnusableUrlsFailWithoutANetworkCall) {
    // No base URL is set, so the relative path cannot be completed; the second URL is complete but
    // has a scheme the client does not speak.
    auto client = HttpClient::create();
    for (const QString& url :
         {QStringLiteral("/relative-without-base"), QStringLiteral("ftp://127.0.0.1/file")}) {
        const HttpFailure failure = awaitFailure(client->get(url));
        EXPECT_EQ(failure.kind(), HttpFailureKind::Unknown) << url.toStdString();
        EXPECT_EQ(failure.message(), "not an http(s) URL");
    }
}
