#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <functional>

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
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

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
    server.on("GET", "/late-headers", Reply::json({{"a", 1}}).delayHeaders(1500ms));
    server.on("GET", "/stalled-body", Reply::text(QByteArray(4000, 'x')).stallMidBody(100));
    UnresponsiveListener noHandshake(UnresponsiveListener::Mode::NoHandshake);
    UnresponsiveListener noReads(UnresponsiveListener::Mode::NoReads);
    auto client = HttpClient::create(shortTimeouts());

    const struct {
        const char* label;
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
             upload.rawBody = QByteArray(64 * 1024 * 1024, 'u');
             upload.headers.set("Content-Type", "application/octet-stream");
             return upload;
         },
         HttpFailureKind::SendTimeout},
        {"small body sent, no answer",
         [&] {
             RequestOptions upload("POST", noReads.url("/upload"));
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
    EXPECT_GT(elapsed.elapsed(), 1500);
}

TEST(HttpClientFailuresTest, BrokenConnectionsAreConnectionErrors) {
    LoopbackServer server;
    server.on("GET", "/closed", Reply::dropBeforeAnswer());
    server.on("GET", "/cut", Reply::json({{"items", std::string(2000, 'i')}}).dropMidBody(50));
    server.on(
        "GET", "/cut-chunked",
        Reply::text(QByteArray(5000, 'c'), 200, "application/json").chunked().dropMidBody(900));
    auto client = HttpClient::create(shortTimeouts());

    const struct {
        const char* label;
        QString url;
        int status;  // of the partial answer, 0 when none
    } cases[] = {
        {"closed before answering", server.url("/closed"), 0},
        {"closed mid-body", server.url("/cut"), 200},
        {"closed mid-chunk", server.url("/cut-chunked"), 200},
        {"nothing listening", QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort()), 0},
    };
    for (const auto& c : cases) {
        const HttpFailure failure = awaitFailure(client->get(c.url));
        EXPECT_EQ(failure.kind(), HttpFailureKind::ConnectionError)
            << c.label << ": " << failure.toString().toStdString();
        EXPECT_FALSE(failure.message().isEmpty()) << c.label;
        EXPECT_EQ(failure.statusCode(), c.status) << c.label;
    }
}

TEST(HttpClientFailuresTest, BodyEndedByAClosedConnectionIsCheckedAsJson) {
    LoopbackServer server;
    server.on("GET", "/truncated",
              Reply::text(R"({"items":[1,2)", 200, "application/json").closeDelimited());
    server.on("GET", "/whole",
              Reply::text(R"({"items":[1,2]})", 200, "application/json").closeDelimited());
    auto client = HttpClient::create(shortTimeouts());
    EXPECT_EQ(awaitFailure(client->get(server.url("/truncated"))).message(),
              "malformed JSON answer");
    EXPECT_EQ(await(client->get(server.url("/whole"))).data,
              (nlohmann::ordered_json{{"items", {1, 2}}}));
}

TEST(HttpClientFailuresTest, UnusableUrlsFailWithoutANetworkCall) {
    auto client = HttpClient::create();
    for (const QString& url :
         {QStringLiteral("/relative-without-base"), QStringLiteral("ftp://127.0.0.1/file")}) {
        const HttpFailure failure = awaitFailure(client->get(url));
        EXPECT_EQ(failure.kind(), HttpFailureKind::Unknown) << url.toStdString();
        EXPECT_EQ(failure.message(), "not an http(s) URL");
    }
}
