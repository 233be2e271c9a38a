/*
 * Checks the texts of the API exceptions, how resolveApiException finds the API error in whatever
 * was thrown, and the French message userMessage makes of it. The errors are built by hand, so no
 * server or event loop takes part. A helper supplies the wrapped form, an HTTP failure whose
 * request and answer stay the same while its inner error varies.
 */
#include "core/api/api_exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

#include "core/http/http_failure.h"

using namespace vorelune;

namespace {

// Wraps the given error, which may be null, in a 500 BadResponse failure. The token in the query
// is what the last test looks for in the text shown to the user.
HttpFailure failureWith(std::shared_ptr<const std::exception> inner) {
    auto request = std::make_shared<RequestOptions>("GET", "/api/vorelune/apps/v2/catalog/albums");
    request->baseUrl = QStringLiteral("https://music.example");
    request->query = {{"token", "s3cret"}};
    auto answer = std::make_shared<HttpResponse>();
    answer->statusCode = 500;
    return HttpFailure(HttpFailureKind::BadResponse, request, answer,
                       QStringLiteral("status not accepted"), std::move(inner));
}

}  // namespace

TEST(ApiExceptionTest, TextFormsOfEveryType) {
    const struct {
        std::shared_ptr<ApiException> error;
        QString text;
    } cases[] = {
        {std::make_shared<NetworkTimeoutException>(), "Network timeout"},
        {std::make_shared<NetworkException>("connection refused"),
         "Network error: connection refused"},
        {std::make_shared<UnauthorizedException>(), "Unauthorized"},
        {std::make_shared<NotFoundException>(), "Resource not found"},
        {std::make_shared<ServerException>("maintenance", "rift"), "Server error: maintenance"},
        {std::make_shared<UnknownException>("HTTP 500"), "Unknown error: HTTP 500"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error->toString(), c.text);
        // what() gives the same text in UTF-8. The temporary byte array lives until the end of the
        // full expression, so its pointer is still good during the comparison.
        EXPECT_STREQ(c.error->what(), c.text.toUtf8().constData());
    }
}

TEST(ApiExceptionTest, ResolvesTheErrorItselfOrTheInnerErrorOfAFailure) {
    const NotFoundException direct;
    EXPECT_EQ(resolveApiException(direct), &direct);

    auto inner = std::make_shared<UnauthorizedException>();
    // The raw pointer outlives the temporary failure because inner keeps the object alive.
    EXPECT_EQ(resolveApiException(failureWith(inner)), inner.get());

    // No inner error, an inner error of another type and a plain exception all give null, so a
    // caller has to check the result.
    EXPECT_EQ(resolveApiException(failureWith(nullptr)), nullptr);
    EXPECT_EQ(resolveApiException(failureWith(std::make_shared<std::runtime_error>("x"))), nullptr);
    EXPECT_EQ(resolveApiException(std::runtime_error("type error")), nullptr);

    // The same through an exception_ptr, as a catch (...) hands it over.
    EXPECT_TRUE(std::dynamic_pointer_cast<const NotFoundException>(
        resolveApiException(std::make_exception_ptr(NotFoundException()))));
    EXPECT_EQ(resolveApiException(std::make_exception_ptr(failureWith(inner))), inner);
    // Neither a thrown value outside std::exception nor an empty pointer may get out as an
    // exception; both read as no API error.
    EXPECT_EQ(resolveApiException(std::make_exception_ptr(42)), nullptr);
    EXPECT_EQ(resolveApiException(std::exception_ptr()), nullptr);
}

TEST(ApiExceptionTest, FrenchMessageOfEveryCase) {
    const struct {
        const char* label;
        std::function<std::exception_ptr()> error;
        QString message;
    } cases[] = {
        {"feature not there yet",
         [] { return std::make_exception_ptr(ServerException("not_ready", "rift")); },
         QStringLiteral("Fonctionnalité \"rift\" à venir.")},
        {"server error", [] { return std::make_exception_ptr(ServerException("maintenance")); },
         QStringLiteral("Erreur serveur : maintenance")},
        {"unauthorized", [] { return std::make_exception_ptr(UnauthorizedException()); },
         QStringLiteral("Authentification requise.")},
        {"not found", [] { return std::make_exception_ptr(NotFoundException()); },
         QStringLiteral("Ressource introuvable.")},
        {"network", [] { return std::make_exception_ptr(NetworkException("connection refused")); },
         QStringLiteral("Connexion impossible : connection refused")},
        {"time-out", [] { return std::make_exception_ptr(NetworkTimeoutException()); },
         QStringLiteral("Délai dépassé. Vérifiez votre connexion.")},
        {"mapped inside a failure",
         [] {
             // The inner NetworkException decides the message, not the 500 of the failure around
             // it, so the user reads the same kind of French text as for the bare error.
             return std::make_exception_ptr(
                 failureWith(std::make_shared<NetworkException>("host not found")));
         },
         QStringLiteral("Connexion impossible : host not found")},
        {"unknown handed over directly",
         [] { return std::make_exception_ptr(UnknownException("HTTP 500")); },
         QStringLiteral("Unknown error: HTTP 500")},
        {"other error", [] { return std::make_exception_ptr(std::runtime_error("type error")); },
         QStringLiteral("type error")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(userMessage(c.error()), c.message) << c.label;
    }
}

TEST(ApiExceptionTest, UnknownErrorInsideAFailureShowsTheFailureTextWithoutSecrets) {
    // An UnknownException has no French text of its own: bare, it shows its English form, and
    // inside a failure it gives way to the failure's text.
    const HttpFailure failure = failureWith(std::make_shared<UnknownException>("HTTP 500"));
    const QString message = userMessage(std::make_exception_ptr(failure));
    EXPECT_EQ(message, failure.toString());
    EXPECT_TRUE(message.contains("HTTP 500"));
    EXPECT_TRUE(message.contains("/api/vorelune/apps/v2/catalog/albums"));
    // The failure's text keeps the path but drops the query, name and value alike.
    EXPECT_FALSE(message.contains("s3cret")) << message.toStdString();
    EXPECT_FALSE(message.contains("token"));
}
