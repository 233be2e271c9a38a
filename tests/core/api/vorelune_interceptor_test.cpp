/*
 * Drives the envelope and error-mapping interceptor through a client and a loopback server.
 * Answers on the envelope paths are reduced to their data or turned into server errors, other
 * answers stay as they came, and failures gain an API error, some of them also running the login
 * callback. A recording interceptor at the front of the chain marks requests and notes the errors
 * that reach it. The last two tests do without a server and call the mapping and the error hook
 * directly.
 */
#include "core/api/vorelune_interceptor.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <functional>
#include <optional>

#include "core/api/request_flags.h"
#include "core/api/retry_interceptor.h"
#include "core/http/http_client.h"
#include "support/http_test_helpers.h"
#include "support/loopback_server.h"

using namespace vorelune;
using namespace vorelune::test;
using Json = nlohmann::json;

namespace {

// First in the chain, where the token interceptor goes: it may mark requests
// as not to send the user to sign in, and it notes the failures it sees.
class FirstInChain final : public Interceptor {
public:
    bool suppressLogin = false;
    // Bare addresses, valid only while a failure that owns the error is alive. Read them before
    // the run's result goes out of scope.
    QList<const std::exception*> innerErrorsSeen;

    QCoro::Task<InterceptorAction> onRequest(std::shared_ptr<RequestOptions> request) override {
        if (suppressLogin) {
            // The request is shared along the chain, so the interceptors after this one see the
            // flag.
            request->extra[request_flags::kSuppressLoginRedirect] = true;
        }
        co_return InterceptorAction::next();
    }
    QCoro::Task<InterceptorAction> onError(HttpFailure failure) override {
        innerErrorsSeen.append(failure.error().get());
        co_return InterceptorAction::next();
    }
};

// Retry sits between the recorder and the mapping, so a GET that fails in a transient way would be
// repeated here as well.
class VoreluneInterceptorTest : public ::testing::Test {
protected:
    void SetUp() override {
        HttpClientOptions options;
        options.baseUrl = server.baseUrl();
        client = HttpClient::create(options, clock);
        client->addInterceptor(first);
        client->addInterceptor(std::make_shared<RetryInterceptor>(*client));
        client->addInterceptor(std::make_shared<VoreluneInterceptor>([this] { ++loginCalls; }));
    }

    LoopbackServer server;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<HttpClient> client;
    std::shared_ptr<FirstInChain> first = std::make_shared<FirstInChain>();
    int loginCalls = 0;
};

// The tests append a row number, as in doc0 and doc1; the longer paths still count as envelope
// paths.
const QString kEnvelopePath = QStringLiteral("/api/vorelune/apps/v2/doc");

}  // namespace

// An envelope with ok true gives way to its data member, even when that is null. Without a data
// member the whole object stays, and answers that are no object pass as they are.
TEST_F(VoreluneInterceptorTest, UnwrapsAcceptedEnvelopes) {
    const struct {
        const char* label;
        Reply reply;
        // In nlohmann::json a braced list becomes an object when every element is a pair that
        // starts with a string, otherwise an array: {1, 2} is an array, {{"id", "a1"}} an object.
        Json body;
    } cases[] = {
        {"object data", Reply::json({{"ok", true}, {"data", {{"id", "a1"}}}}), {{"id", "a1"}}},
        {"array data", Reply::json({{"ok", true}, {"data", {1, 2}}}), {1, 2}},
        {"null data", Reply::json({{"ok", true}, {"data", nullptr}}), nullptr},
        {"scalar data", Reply::json({{"ok", true}, {"data", "text"}}), "text"},
        {"no data member keeps the whole object",
         Reply::json({{"ok", true}, {"n", 1}}),
         {{"ok", true}, {"n", 1}}},
        {"array answer passes unchanged", Reply::json({1, 2, 3}), {1, 2, 3}},
        {"text answer passes unchanged", Reply::text("plain"), "plain"},
    };
    int i = 0;
    for (const auto& c : cases) {
        const QString path = kEnvelopePath + QString::number(i++);
        server.on("GET", path, c.reply);
        const auto run = runOnVirtualTime(*clock, client->get(path));
        ASSERT_TRUE(run.value) << c.label;
        EXPECT_EQ(run.value->data, c.body) << c.label;
    }
    EXPECT_EQ(loginCalls, 0);
}

// Only a boolean true in ok accepts an envelope: a missing member, the string true and the number
// 1 are all refused.
TEST_F(VoreluneInterceptorTest, RejectedEnvelopesBecomeServerErrors) {
    const struct {
        const char* label;
        Json envelope;
        // A missing or null error gives unknown_error, and the number 42 becomes the text 42.
        QString message;
        // Set only from a string: null and 7 both leave it empty.
        std::optional<QString> feature;
    } cases[] = {
        {"ok false", {{"ok", false}, {"error", "maintenance"}}, "maintenance", std::nullopt},
        {"feature to come",
         {{"ok", false}, {"error", "nope"}, {"feature", "rift"}},
         "nope",
         "rift"},
        {"no ok member", {{"data", {1}}}, "unknown_error", std::nullopt},
        {"ok as a string", {{"ok", "true"}, {"data", 1}}, "unknown_error", std::nullopt},
        {"ok as a number", {{"ok", 1}}, "unknown_error", std::nullopt},
        {"null members",
         {{"ok", false}, {"error", nullptr}, {"feature", nullptr}},
         "unknown_error",
         std::nullopt},
        {"members of other kinds",
         {{"ok", false}, {"error", 42}, {"feature", 7}},
         "42",
         std::nullopt},
    };
    int i = 0;
    for (const auto& c : cases) {
        const QString path = kEnvelopePath + QString::number(i++);
        server.on("GET", path, Reply::json(c.envelope));
        first->innerErrorsSeen.clear();
        const auto run = runOnVirtualTime(*clock, client->get(path));
        const HttpFailure failure = run.failure();
        EXPECT_EQ(failure.kind(), HttpFailureKind::BadResponse) << c.label;
        // The HTTP exchange itself succeeded, so the failure keeps status 200 and the envelope as
        // received, although its kind is BadResponse.
        EXPECT_EQ(failure.statusCode(), 200) << c.label;
        EXPECT_EQ(failure.response()->data, c.envelope) << c.label;
        const auto* error = dynamic_cast<const ServerException*>(resolveApiException(failure));
        ASSERT_TRUE(error) << c.label;
        EXPECT_EQ(error->message(), c.message) << c.label;
        EXPECT_EQ(error->feature(), c.feature) << c.label;
        // The failure went through the whole error stage, already mapped.
        ASSERT_EQ(first->innerErrorsSeen.size(), 1) << c.label;
        EXPECT_TRUE(dynamic_cast<const ServerException*>(first->innerErrorsSeen[0])) << c.label;
        // The retry interceptor lets it be, even though this is a GET that ended in BadResponse.
        EXPECT_EQ(server.requestCount("GET", path), 1) << c.label;
    }
    EXPECT_EQ(loginCalls, 0);
}

TEST_F(VoreluneInterceptorTest, LeavesAnswersOutsideTheEnvelopePathsAlone) {
    // On an envelope path this body would become a ServerException with message x; here it has to
    // come back whole.
    const Json refused{{"ok", false}, {"error", "x"}};
    server.on("POST", "/api/auth/refresh", Reply::json(refused));
    server.on("GET", "/health", Reply::json(refused));
    RequestOptions refresh("POST", "/api/auth/refresh");
    refresh.data = Json{{"refresh_token", "r"}};
    EXPECT_EQ(runOnVirtualTime(*clock, client->request(refresh)).value->data, refused);
    EXPECT_EQ(runOnVirtualTime(*clock, client->get("/health")).value->data, refused);
}

TEST_F(VoreluneInterceptorTest, MapsEveryFailureAndRaisesTheLoginFlagWhereDue) {
    // Port 0 lets the system pick a free port. Once the probe is closed nothing listens there, so
    // a connection is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const QString nowhere = QStringLiteral("http://127.0.0.1:%1/x").arg(probe.serverPort());
    probe.close();
    server.on("*", "/missing", Reply::empty(404));
    server.on("*", "/denied", Reply::empty(401));
    server.on("*", "/teapot", Reply::empty(418));
    server.on("*", "/broken", Reply::empty(500));
    server.on("*", "/silent", Reply::hang());
    server.on("GET", kEnvelopePath, Reply::json({{"ok", false}, {"error", "maintenance"}}));

    const struct {
        const char* label;
        // Built when the row runs, so each call gets its own options and cancel token. The
        // unreachable and time-out rows use POST, which is not retried, so they fail on the first
        // attempt.
        std::function<RequestOptions()> request;
        bool suppressLogin;
        QString error;
        QString userMessage;
        // 401, an unreachable server and a time-out ask for sign-in unless the request is marked;
        // the other rows do not.
        bool login;
    } cases[] = {
        {"404", [] { return RequestOptions("GET", "/missing"); }, false, "Resource not found",
         "Ressource introuvable.", false},
        {"401", [] { return RequestOptions("GET", "/denied"); }, false, "Unauthorized",
         "Authentification requise.", true},
        {"401 while a refresh was not possible", [] { return RequestOptions("GET", "/denied"); },
         true, "Unauthorized", "Authentification requise.", false},
        {"other status", [] { return RequestOptions("DELETE", "/teapot"); }, false,
         "Unknown error: HTTP 418", "", false},
        {"server error", [] { return RequestOptions("GET", "/broken"); }, false,
         "Unknown error: HTTP 500", "", false},
        {"server unreachable", [&] { return RequestOptions("POST", nowhere); }, false,
         "Network error: connection refused", "Connexion impossible : connection refused", true},
        {"unreachable, login suppressed", [&] { return RequestOptions("POST", nowhere); }, true,
         "Network error: connection refused", "Connexion impossible : connection refused", false},
        {"receive time-out",
         [] {
             RequestOptions request("POST", "/silent");
             // Passes on the virtual clock, not in real time.
             request.receiveTimeout = 30s;
             return request;
         },
         false, "Network timeout", "Délai dépassé. Vérifiez votre connexion.", true},
        {"cancelled",
         [] {
             RequestOptions request("GET", "/missing");
             request.cancelToken = std::make_shared<CancelToken>();
             // Cancelled before the call starts. The path would answer 404, so the cancelled text
             // shows that the token won.
             request.cancelToken->cancel();
             return request;
         },
         false, "Unknown error: request cancelled", "", false},
        {"envelope refused", [] { return RequestOptions("GET", kEnvelopePath); }, false,
         "Server error: maintenance", "Erreur serveur : maintenance", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        first->suppressLogin = c.suppressLogin;
        loginCalls = 0;
        const auto run = runOnVirtualTime(*clock, client->request(c.request()));
        const HttpFailure failure = run.failure();
        const ApiException* error = resolveApiException(failure);
        ASSERT_TRUE(error) << c.label;
        EXPECT_EQ(error->toString(), c.error) << c.label;
        // Unknown errors show the failure's own text.
        const QString expected = c.userMessage.isEmpty() ? failure.toString() : c.userMessage;
        EXPECT_EQ(userMessage(std::make_exception_ptr(failure)), expected) << c.label;
        EXPECT_EQ(loginCalls > 0, c.login) << c.label;
    }
}

// The kind decides first: a receive time-out with status 200 is still a time-out. The status
// counts for BadResponse, and an empty message falls back to a fixed text, such as connection
// error or unknown.
TEST(VoreluneMappingTest, ChoosesTheApiErrorByKindAndStatus) {
    const struct {
        HttpFailureKind kind;
        // Without a value the failure has no response at all, which the mapping words as HTTP none
        // for a BadResponse.
        std::optional<int> status;
        QString message;
        QString error;
    } cases[] = {
        {HttpFailureKind::ConnectTimeout, std::nullopt, "", "Network timeout"},
        {HttpFailureKind::SendTimeout, std::nullopt, "", "Network timeout"},
        {HttpFailureKind::ReceiveTimeout, 200, "", "Network timeout"},
        {HttpFailureKind::BadResponse, 401, "", "Unauthorized"},
        {HttpFailureKind::BadResponse, 404, "", "Resource not found"},
        {HttpFailureKind::BadResponse, 503, "", "Unknown error: HTTP 503"},
        {HttpFailureKind::BadResponse, std::nullopt, "", "Unknown error: HTTP none"},
        {HttpFailureKind::ConnectionError, std::nullopt, "host not found",
         "Network error: host not found"},
        {HttpFailureKind::ConnectionError, std::nullopt, "", "Network error: connection error"},
        {HttpFailureKind::BadCertificate, std::nullopt, "TLS handshake failed",
         "Unknown error: TLS handshake failed"},
        {HttpFailureKind::Cancel, std::nullopt, "", "Unknown error: unknown"},
        {HttpFailureKind::Unknown, std::nullopt, "", "Unknown error: unknown"},
    };
    for (const auto& c : cases) {
        std::shared_ptr<HttpResponse> answer;
        if (c.status) {
            answer = std::make_shared<HttpResponse>();
            answer->statusCode = *c.status;
        }
        const HttpFailure failure(c.kind, std::make_shared<RequestOptions>("GET", "/x"), answer,
                                  c.message);
        EXPECT_EQ(VoreluneInterceptor::toApiException(failure)->toString(), c.error)
            << toString(c.kind).toStdString();
    }
}

TEST(VoreluneMappingTest, AlreadyMappedFailuresPassUnchangedWithoutRaisingTheFlagAgain) {
    int loginCalls = 0;
    VoreluneInterceptor interceptor([&] { ++loginCalls; });
    // An UnauthorizedException already sits inside. Were it mapped again, the login callback would
    // run a second time for one error.
    const HttpFailure mapped(HttpFailureKind::BadResponse,
                             std::make_shared<RequestOptions>("GET", "/x"), nullptr, "",
                             std::make_shared<UnauthorizedException>());
    // Calls the hook without a client. Next with no failure of its own means that the one passed
    // in travels on unchanged.
    const InterceptorAction action = await(interceptor.onError(mapped));
    EXPECT_EQ(action.kind(), InterceptorAction::Kind::Next);
    EXPECT_FALSE(action.failure());
    EXPECT_EQ(loginCalls, 0);
}
