/*
 * Tests HttpClient end to end against a loopback server that answers from scripted replies and
 * records what it receives. A typical test registers replies by method and path, sends a request
 * through a client whose base URL is that server, then checks both the decoded answer or failure
 * and the recorded request. Between them the tests cover header merging, decoding by content type,
 * URL building, status checks, size caps, streaming, redirects, logging, cancellation and client
 * lifetime.
 */
#include "core/http/http_client.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QTcpServer>
#include <QtGlobal>

#include "support/async.h"
#include "support/http_test_helpers.h"
#include "support/loopback_server.h"

using namespace vorelune;
using namespace vorelune::test;
using Json = nlohmann::json;

namespace {

// gtest builds a new fixture for each test, so replies, recorded requests and counts start empty
// every time.
class HttpClientTest : public ::testing::Test {
protected:
    std::shared_ptr<HttpClient> makeClient(HttpClientOptions options = {}) {
        // Only an empty base URL is filled in, which lets a test pass its own, as the one with the
        // trailing slash does.
        if (options.baseUrl.isEmpty()) {
            options.baseUrl = server.baseUrl();
        }
        return HttpClient::create(std::move(options));
    }

    LoopbackServer server;
};

// Works on its own copy of the reply and hands that back. Without the header the client has only
// the body to go by when it decodes.
Reply withoutContentType(Reply reply) {
    reply.headers.remove("Content-Type");
    return reply;
}

}  // namespace

TEST_F(HttpClientTest, SendsJsonWithDefaultHeadersAndDecodesTheAnswer) {
    server.on("POST", "/api/items", Reply::json({{"id", 7}, {"name", "Nuit"}}, 201));
    HttpClientOptions options;
    options.headers = {{"Accept", "application/json"}, {"X-Client", "desktop"}};
    auto client = makeClient(options);

    RequestOptions request("POST", "/api/items");
    request.data = Json{{"name", "Nuit"}, {"tags", {"a", "b"}}};
    // The client's default headers already hold this name; the value set on the request has to
    // replace it, while the default Accept still goes out.
    request.headers.set("X-Client", "override");
    const HttpResponse answer = await(client->request(request));

    EXPECT_EQ(answer.statusCode, 201);
    EXPECT_EQ(answer.data, (Json{{"id", 7}, {"name", "Nuit"}}));
    EXPECT_EQ(answer.headers.value("content-type"), "application/json");

    const auto sent = server.lastRequest();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->method, "POST");
    // The test sets no such header, so the client must have added it because the request carries
    // JSON data.
    EXPECT_EQ(sent->header("Content-Type"), "application/json");
    EXPECT_EQ(sent->header("Accept"), "application/json");
    EXPECT_EQ(sent->header("X-Client"), "override");
    // Compared as text, so the order of the keys and the absence of white space matter as well as
    // the values.
    EXPECT_EQ(sent->body, R"({"name":"Nuit","tags":["a","b"]})");
}

TEST_F(HttpClientTest, DecodesAnswerBodiesByContentType) {
    // JSON and +json types are parsed, and other types stay strings. An empty body gives null even
    // under a JSON type, rather than a parse failure. With no type the text decides: {"a":1}
    // becomes an object and abc stays a string.
    const struct {
        const char* label;
        Reply reply;
        Json expected;
    } cases[] = {
        {"empty body", Reply::text("", 200, "application/json"), nullptr},
        {"JSON object", Reply::text(R"({"a":1})", 200, "application/json"), {{"a", 1}}},
        {"JSON array", Reply::text("[1,2]", 200, "application/json; charset=utf-8"), {1, 2}},
        {"JSON scalar", Reply::text("42", 200, "application/json"), 42},
        {"structured JSON type",
         Reply::text(R"({"t":1})", 200, "application/problem+json"),
         {{"t", 1}}},
        {"plain text", Reply::text("bonjour", 200, "text/plain"), "bonjour"},
        {"HTML page", Reply::text("<html></html>", 200, "text/html"), "<html></html>"},
        {"JSON without a type", withoutContentType(Reply::text(R"({"a":1})")), {{"a", 1}}},
        {"text without a type", withoutContentType(Reply::text("abc")), "abc"},
    };
    auto client = makeClient();
    int i = 0;
    for (const auto& c : cases) {
        // Each case gets its own path, /decode/0 to /decode/8, so no reply replaces that of an
        // earlier case.
        const QString path = QStringLiteral("/decode/%1").arg(i++);
        server.on("GET", path, c.reply);
        const HttpResponse answer = await(client->get(path));
        EXPECT_EQ(answer.data, c.expected) << c.label;
    }
}

TEST_F(HttpClientTest, MalformedJsonAnswersFailAsBadResponses) {
    // The bytes FF and FE never occur in UTF-8. The nested arrays are balanced and would be valid
    // JSON, so only a limit on depth makes them fail.
    const struct {
        const char* label;
        QByteArray body;
    } cases[] = {
        {"truncated", R"({"a":[1,2)"},
        {"not JSON at all", "<html>oops</html>"},
        {"invalid UTF-8 in a string", "\"\xff\xfe\""},
        {"nested deeper than allowed", QByteArray(10000, '[') + QByteArray(10000, ']')},
    };
    auto client = makeClient();
    int i = 0;
    for (const auto& c : cases) {
        const QString path = QStringLiteral("/bad/%1").arg(i++);
        server.on("GET", path, Reply::text(c.body, 200, "application/json"));
        const HttpFailure failure = awaitFailure(client->get(path));
        EXPECT_EQ(failure.kind(), HttpFailureKind::BadResponse) << c.label;
        EXPECT_EQ(failure.message(), "malformed JSON answer") << c.label;
        // Stops the test here when no answer is attached, because the checks below dereference it.
        ASSERT_TRUE(failure.response()) << c.label;
        EXPECT_EQ(failure.statusCode(), 200) << c.label;
        // The body that could not be parsed stays available as plain text, so a caller can still
        // see what the server sent.
        EXPECT_TRUE(failure.response()->data.is_string()) << c.label;
    }
}

TEST_F(HttpClientTest, JoinsBaseUrlAndPathAndEncodesTheQuery) {
    // Slashes at the end of the base are dropped, an absolute path ignores the base, and query
    // pairs are added with & when the path already has a query. In the last case the space becomes
    // %20, + becomes %2B, & becomes %26, = becomes %3D and é becomes its two UTF-8 bytes, %C3%A9.
    const struct {
        QString base;
        QString path;
        QList<QPair<QString, QString>> query;
        QString url;
    } cases[] = {
        {"https://music.example/", "/api/x", {}, "https://music.example/api/x"},
        {"https://music.example//", "/api/x", {}, "https://music.example/api/x"},
        {"https://music.example", "/api/x", {}, "https://music.example/api/x"},
        {"https://music.example/", "https://covers.example/c/1", {}, "https://covers.example/c/1"},
        {"", "http://127.0.0.1:8080/a", {}, "http://127.0.0.1:8080/a"},
        {"https://m.example", "/a?x=1", {{"y", "2"}}, "https://m.example/a?x=1&y=2"},
        {"https://m.example",
         "/s",
         {{"q", "a b+c&d=é"}},
         "https://m.example/s?q=a%20b%2Bc%26d%3D%C3%A9"},
    };
    for (const auto& c : cases) {
        RequestOptions request("GET", c.path);
        request.baseUrl = c.base;
        request.query = c.query;
        // The fully encoded form is needed here: QUrl's other formats may show some escapes
        // decoded and hide a mistake.
        EXPECT_EQ(request.uri().toString(QUrl::FullyEncoded), c.url) << c.path.toStdString();
    }

    // And what a server receives from a base URL that keeps its trailing slash.
    server.on("GET", "/api/search", Reply::json(Json::array()));
    HttpClientOptions options;
    options.baseUrl = server.baseUrl() + "/";
    auto client = makeClient(options);
    await(client->get("/api/search", {{"q", "Café + thé"}, {"limit", "5"}}));
    const auto sent = server.lastRequest();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->path, "/api/search");
    // A plus left unescaped could be read as a space by the server, so this value checks the
    // escaping from the receiving side.
    EXPECT_EQ(sent->queryValue("q"), "Café + thé");
    EXPECT_EQ(sent->queryValue("limit"), "5");
}

TEST_F(HttpClientTest, StatusOutsideTheAcceptedRangeIsABadResponseCarryingTheAnswer) {
    // The two error bodies differ in type, which shows that a rejected answer is decoded like an
    // accepted one: JSON for the 404, text for the 500.
    server.on("GET", "/missing", Reply::json({{"error", "nope"}}, 404));
    server.on("GET", "/broken", Reply::text("<h1>Oops</h1>", 500, "text/html"));
    auto client = makeClient();

    const HttpFailure missing = awaitFailure(client->get("/missing"));
    EXPECT_EQ(missing.kind(), HttpFailureKind::BadResponse);
    EXPECT_EQ(missing.statusCode(), 404);
    ASSERT_TRUE(missing.response());
    EXPECT_EQ(missing.response()->data, (Json{{"error", "nope"}}));
    EXPECT_EQ(missing.response()->request, missing.request());

    const HttpFailure broken = awaitFailure(client->get("/broken"));
    EXPECT_EQ(broken.statusCode(), 500);
    EXPECT_EQ(broken.response()->data, "<h1>Oops</h1>");

    // A request may accept other statuses.
    RequestOptions lenient("GET", "/missing");
    // Replaces the default check for this request alone. Since 404 is below 500, the same path
    // that failed above now returns a normal answer.
    lenient.validateStatus = [](int status) { return status < 500; };
    EXPECT_EQ(await(client->request(lenient)).statusCode, 404);
}

TEST_F(HttpClientTest, CapsBufferedBodies) {
    // Announces 65 x 1,048,576 = 68,157,440 bytes, well over the default cap of 8,388,608, but
    // stalls after a few. A client that waited for the body would not fail in this way within the
    // 3 s allowed.
    server.on("GET", "/announced",
              Reply::text("tiny", 200, "application/json")
                  .announcedLength(65LL * 1024 * 1024)
                  .stallMidBody(4));
    server.on("GET", "/chunked", Reply::text(QByteArray(10000, 'x'), 200, "text/plain").chunked());
    server.on("GET", "/exact", Reply::text(QByteArray(4096, 'y'), 200, "text/plain"));
    auto client = makeClient();

    // Refused on the announced length, without waiting for the body.
    const HttpFailure announced = awaitFailure(client->get("/announced"), 3s);
    EXPECT_EQ(announced.kind(), HttpFailureKind::BadResponse);
    EXPECT_EQ(announced.message(), "answer larger than 8388608 bytes");
    EXPECT_EQ(announced.statusCode(), 200);

    RequestOptions chunked("GET", "/chunked");
    // A chunked answer gives no length in advance, so the client has to count what arrives and
    // stop once it passes 4096 of the 10,000 bytes.
    chunked.maxBodyBytes = 4096;
    const HttpFailure counted = awaitFailure(client->request(chunked));
    EXPECT_EQ(counted.kind(), HttpFailureKind::BadResponse);
    EXPECT_EQ(counted.message(), "answer larger than 4096 bytes");

    RequestOptions exact("GET", "/exact");
    // The cap is inclusive: a body of exactly 4096 bytes is still accepted.
    exact.maxBodyBytes = 4096;
    EXPECT_EQ(await(client->request(exact)).data.get<std::string>().size(), 4096u);
}

// One object of 130,000 members (about 1.2 MB) decodes whole, the last of
// twice-given members winning; bench/catalog_parse_bench times it.
TEST_F(HttpClientTest, DecodesAnObjectOfManyMembers) {
    constexpr int kMembers = 130000;
    std::string text = "{";
    for (int i = 0; i < kMembers; ++i) {
        // Each member ends with a comma, including the last one of the loop, so the text is valid
        // only once the extra member below is added.
        text += "\"m" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    }
    // The loop already gave m7 the value 7. The text now holds 130,001 members but 130,000
    // distinct names, which is the size expected below.
    text += "\"m7\":\"again\"}";
    server.on("GET", "/wide",
              Reply::text(QByteArray::fromStdString(text), 200, "application/json"));
    // The long limit keeps slow builds from failing a test that is about the decoded result.
    const HttpResponse answer = await(makeClient()->get("/wide"), 120s);
    ASSERT_TRUE(answer.data.is_object());
    EXPECT_EQ(answer.data.size(), static_cast<size_t>(kMembers));
    EXPECT_EQ(answer.data.at("m0"), 0);
    EXPECT_EQ(answer.data.at("m7"), "again");
    EXPECT_EQ(answer.data.at("m129999"), 129999);
}

TEST_F(HttpClientTest, KeepsRawBytesWhenAsked) {
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end. Three escaped bytes, a space and six letters make 10.
    const QByteArray payload("\x00\x01\xff binary", 10);
    server.on("GET", "/blob", Reply::text(payload, 200, "application/octet-stream"));
    auto client = makeClient();
    RequestOptions request("GET", "/blob");
    request.responseType = ResponseType::Bytes;
    const HttpResponse answer = await(client->request(request));
    EXPECT_EQ(answer.bytes, payload);
    // In this mode the body is delivered only as bytes; data stays null instead of holding a
    // second, decoded form.
    EXPECT_TRUE(answer.data.is_null());
}

TEST_F(HttpClientTest, StreamsAcceptedBodiesInPiecesWithProgress) {
    QByteArray payload;
    for (int i = 0; i < 64 * 1024; ++i) {
        // The alphabet repeats every 26 bytes, which does not divide 8192, so two 8 KiB pieces in
        // the wrong order would not match the payload.
        payload += char('a' + i % 26);
    }
    server.on("GET", "/artifact",
              Reply::text(payload, 200, "application/octet-stream").trickle(8 * 1024, 5ms));
    auto client = makeClient();

    QByteArray received;
    int pieces = 0;
    std::pair<qint64, qint64> lastProgress{0, 0};
    RequestOptions request("GET", "/artifact");
    request.responseType = ResponseType::Stream;
    // The callbacks write to locals by reference. That holds because await returns only when the
    // request has ended, before those locals go away.
    request.onChunk = [&](const QByteArray& chunk) {
        received += chunk;
        ++pieces;
    };
    request.onReceiveProgress = [&](qint64 done, qint64 total) { lastProgress = {done, total}; };
    const HttpResponse answer = await(client->request(request));

    EXPECT_EQ(answer.statusCode, 200);
    EXPECT_EQ(received, payload);
    // The server sends eight pieces, but the network may join or split them, so only more than one
    // can be expected.
    EXPECT_GT(pieces, 1);
    // Each call overwrites the pair, so this checks the final report: 65,536 bytes done of 65,536.
    EXPECT_EQ(lastProgress, (std::pair<qint64, qint64>{payload.size(), payload.size()}));
    EXPECT_TRUE(answer.data.is_null());
}

TEST_F(HttpClientTest, StreamingLeavesRejectedBodiesOutOfTheSinkAndStopsWhenTheSinkThrows) {
    server.on("GET", "/gone", Reply::json({{"error", "gone"}}, 404));
    server.on("GET", "/artifact", Reply::text(QByteArray(32 * 1024, 'z'), 200).trickle(1024, 2ms));
    auto client = makeClient();

    QByteArray sink;
    RequestOptions gone("GET", "/gone");
    gone.responseType = ResponseType::Stream;
    // The status is rejected, so this sink must stay empty even though streaming was asked for;
    // the body goes into the failure instead. Otherwise an error page could end up in a file being
    // saved.
    gone.onChunk = [&](const QByteArray& chunk) { sink += chunk; };
    const HttpFailure failure = awaitFailure(client->request(gone));
    EXPECT_EQ(failure.statusCode(), 404);
    EXPECT_EQ(failure.response()->data, (Json{{"error", "gone"}}));
    EXPECT_TRUE(sink.isEmpty());

    RequestOptions full("GET", "/artifact");
    full.responseType = ResponseType::Stream;
    // The exception leaves the awaited task with its own text, so the caller can tell a fault in
    // its sink from one in the exchange.
    full.onChunk = [](const QByteArray&) { throw std::runtime_error("disk full"); };
    try {
        await(client->request(full));
        ADD_FAILURE() << "a throwing sink must end the request";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "disk full");
    }
}

TEST_F(HttpClientTest, FollowsRedirectsButCredentialsStayWithTheConfiguredOrigin) {
    // A second server listens on another port, which is enough to make it a different origin from
    // the client's base URL.
    LoopbackServer other;
    server.on("GET", "/same", Reply::redirect("/final"));
    server.on("GET", "/final", Reply::json({{"at", "home"}}));
    server.on("GET", "/away", Reply::redirect(other.url("/elsewhere"), 301));
    other.on("GET", "/elsewhere", Reply::json({{"at", "other"}}));
    other.on("GET", "/direct", Reply::json({{"at", "other"}}));
    auto client = makeClient();

    auto withCredentials = [](QString path) {
        RequestOptions request("GET", std::move(path));
        request.headers.set("Authorization", "Bearer t0ken");
        request.headers.set("Cookie", "session=abc");
        // An ordinary header as a control: it must survive the redirect, which shows that only the
        // credentials are taken out.
        request.headers.set("X-Trace", "42");
        return request;
    };

    const HttpResponse same = await(client->request(withCredentials("/same")));
    EXPECT_EQ(same.data, (Json{{"at", "home"}}));
    EXPECT_EQ(server.requests("GET", "/final").value(0).header("Authorization"), "Bearer t0ken");

    const HttpResponse away = await(client->request(withCredentials("/away")));
    EXPECT_EQ(away.data, (Json{{"at", "other"}}));
    // The answer's url is the address reached after the redirect, not the one that was asked for.
    EXPECT_EQ(away.url.port(), other.port());
    // If nothing had been recorded, value(0) would give an empty record and the two absence checks
    // would pass. The X-Trace check rules that out.
    const RecordedRequest redirected = other.requests("GET", "/elsewhere").value(0);
    EXPECT_FALSE(redirected.headers.contains("Authorization"));
    EXPECT_FALSE(redirected.headers.contains("Cookie"));
    EXPECT_EQ(redirected.header("X-Trace"), "42");

    // An absolute URL elsewhere gets no credentials either.
    await(client->request(withCredentials(other.url("/direct"))));
    EXPECT_FALSE(other.requests("GET", "/direct").value(0).headers.contains("Authorization"));
}

TEST_F(HttpClientTest, RedirectsChangeMethodLikeBrowsersAndHaveLimits) {
    server.on("POST", "/see-other", Reply::redirect("/result", 303));
    server.on("POST", "/temporary", Reply::redirect("/result", 307));
    // Accepts any method, so the recorded method shows what each redirect turned the POST into.
    server.on("*", "/result", Reply::json({{"ok", true}}));
    server.on("GET", "/loop", Reply::redirect("/loop"));
    server.on("GET", "/ftp", Reply::redirect("ftp://127.0.0.1/file"));
    auto client = makeClient();

    await(client->post("/see-other", {{"name", "x"}}));
    const RecordedRequest seeOther = server.requests("*", "/result").value(0);
    EXPECT_EQ(seeOther.method, "GET");
    EXPECT_TRUE(seeOther.body.isEmpty());
    // With the body dropped by the 303, a header describing it would be wrong, so it has to go
    // too.
    EXPECT_FALSE(seeOther.headers.contains("Content-Type"));

    await(client->post("/temporary", {{"name", "y"}}));
    // Index 1, because the redirected request of the 303 case is already recorded at 0. A 307 must
    // repeat the method and the body unchanged.
    const RecordedRequest temporary = server.requests("*", "/result").value(1);
    EXPECT_EQ(temporary.method, "POST");
    EXPECT_EQ(temporary.json(), (Json{{"name", "y"}}));

    const HttpFailure loop = awaitFailure(client->get("/loop"));
    EXPECT_EQ(loop.kind(), HttpFailureKind::BadResponse);
    EXPECT_EQ(loop.message(), "too many redirects");
    // The first request comes on top of the redirects followed: with a limit of 5 the server would
    // see 6 requests.
    EXPECT_EQ(server.requestCount("GET", "/loop"), client->options().maxRedirects + 1);

    EXPECT_EQ(awaitFailure(client->get("/ftp")).message(), "redirect to an unsupported URL");

    RequestOptions manual("GET", "/loop");
    // The 302 is then handled as a final answer. It lies outside the accepted range, so it ends as
    // a failure whose answer still carries the Location.
    manual.followRedirects = false;
    const HttpFailure notFollowed = awaitFailure(client->request(manual));
    EXPECT_EQ(notFollowed.statusCode(), 302);
    EXPECT_EQ(notFollowed.response()->headers.value("Location"), "/loop");
}

TEST_F(HttpClientTest, FailureTextsAndLogsCarryNoSecrets) {
    // The message handler is a plain function pointer, so its lambda cannot capture; a static can
    // be used without capturing. It is cleared because it keeps its content when the test is
    // repeated in one process.
    static QStringList logged;
    logged.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("vorelune.http.debug=true"));
    const auto previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { logged << text; });

    server.on("GET", "/api/secret", Reply::json({{"error", "nope"}}, 403));
    auto client = makeClient();
    RequestOptions request("GET", "/api/secret");
    request.query = {{"access_token", "s3cret-query"}};
    request.headers.set("Authorization", "Bearer s3cret-header");
    const HttpFailure failure = awaitFailure(client->request(request));

    // Put back before the checks, so that later messages go to the usual handler and not into the
    // list being examined.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QStringLiteral("vorelune.http.debug=false"));

    // Without this check an empty log would pass the loop below and prove nothing about what gets
    // logged.
    EXPECT_FALSE(logged.isEmpty());
    for (const QString& text : logged + QStringList{failure.toString(), failure.what()}) {
        EXPECT_FALSE(text.contains("s3cret")) << text.toStdString();
        EXPECT_FALSE(text.contains("Bearer")) << text.toStdString();
    }
    // The path must remain in the text, so leaving out the query and headers does not make the
    // failure impossible to trace.
    EXPECT_TRUE(failure.toString().contains("/api/secret"));
}

TEST_F(HttpClientTest, CancelTokenAbortsTheExchangeAndLaterAttempts) {
    server.on("GET", "/slow", Reply::hang());
    auto client = makeClient();

    auto token = std::make_shared<CancelToken>();
    RequestOptions request("GET", "/slow");
    request.cancelToken = token;
    auto task = client->request(request);
    // Waits until the server has the request, so that cancel hits an exchange under way and not
    // one that has yet to start.
    ASSERT_TRUE(processUntil([&] { return server.requestCount() == 1; }));
    token->cancel();
    const HttpFailure cancelled = awaitFailure(std::move(task));
    EXPECT_EQ(cancelled.kind(), HttpFailureKind::Cancel);

    // Nothing goes out once cancelled.
    EXPECT_EQ(awaitFailure(client->request(request)).kind(), HttpFailureKind::Cancel);
    // Still the one request from before: the second attempt reused the cancelled token and never
    // reached the server.
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(HttpClientTest, RequestsUnderWayKeepADroppedClientAlive) {
    server.on("GET", "/late", Reply::json({{"late", true}}).delayHeaders(100ms));
    auto client = makeClient();
    auto task = client->get("/late");
    // Drops the test's only reference while the answer is still 100 ms away. The running request
    // has to keep what it needs alive until the task ends.
    client.reset();
    EXPECT_EQ(await(std::move(task)).data, (Json{{"late", true}}));
}
