/*
 * Turns server answers and failures into the forms the app handles. onResponse replaces a
 * successful envelope by its content, or rejects with a ServerException held in an HttpFailure.
 * onError leaves a failure that already holds an ApiException as it is, gives the others one
 * through toApiException, and calls the login callback for some of them.
 */
#include "core/api/vorelune_interceptor.h"

#include "core/api/request_flags.h"
#include "core/http/http_failure.h"

namespace vorelune {

namespace {

const QString kEnvelopePrefix = QStringLiteral("/api/vorelune/apps");

// A member the server sends as text; other kinds are shown as their JSON.
std::optional<QString> textMember(const nlohmann::json& object, const char* name,
                                  bool keepOtherKinds) {
    const auto it = object.find(name);
    if (it == object.end() || it->is_null()) {
        return std::nullopt;
    }
    if (it->is_string()) {
        return QString::fromStdString(it->get<std::string>());
    }
    if (!keepOtherKinds) {
        return std::nullopt;
    }
    // The replace handler matters: with the default one, dump throws on text that is not valid
    // UTF-8.
    return QString::fromStdString(
        it->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace

VoreluneInterceptor::VoreluneInterceptor(std::function<void()> onLoginRequired)
    : onLoginRequired_(std::move(onLoginRequired)) {}

QCoro::Task<InterceptorAction> VoreluneInterceptor::onResponse(
    std::shared_ptr<HttpResponse> response) {
    // The path as the caller gave it, before the base URL is applied.
    if (!response->request || !response->request->path.startsWith(kEnvelopePrefix) ||
        !response->data.is_object()) {
        co_return InterceptorAction::next();
    }
    auto& envelope = response->data;
    const auto ok = envelope.find("ok");
    // Only a boolean true is success: a missing member, false or the number 1 all lead to the
    // rejection.
    if (ok == envelope.end() || !ok->is_boolean() || !ok->get<bool>()) {
        auto error = std::make_shared<ServerException>(
            textMember(envelope, "error", true).value_or(QStringLiteral("unknown_error")),
            textMember(envelope, "feature", false));
        // The exception rides in the failure's error slot, the one onError looks at before it maps
        // anything.
        co_return InterceptorAction::reject(HttpFailure(
            HttpFailureKind::BadResponse, response->request, response, error->message(), error));
    }
    // Without a "data" member the envelope itself, "ok" included, stays as the answer.
    if (envelope.contains("data")) {
        // Moved out first: `data` is a member of the object being replaced.
        nlohmann::json data = std::move(envelope["data"]);
        envelope = std::move(data);
    }
    co_return InterceptorAction::next();
}

std::shared_ptr<const ApiException> VoreluneInterceptor::toApiException(
    const HttpFailure& failure) {
    switch (failure.kind()) {
        case HttpFailureKind::ConnectTimeout:
        case HttpFailureKind::SendTimeout:
        case HttpFailureKind::ReceiveTimeout:
            return std::make_shared<NetworkTimeoutException>();
        case HttpFailureKind::BadResponse: {
            const int status = failure.statusCode();
            if (status == 401) {
                return std::make_shared<UnauthorizedException>();
            }
            if (status == 404) {
                return std::make_shared<NotFoundException>();
            }
            // A status of 500 gives "HTTP 500"; a failure that carries no response gives "HTTP
            // none".
            return std::make_shared<UnknownException>(
                QStringLiteral("HTTP ") +
                (failure.response() ? QString::number(status) : QStringLiteral("none")));
        }
        case HttpFailureKind::ConnectionError:
            return std::make_shared<NetworkException>(failure.message().isEmpty()
                                                          ? QStringLiteral("connection error")
                                                          : failure.message());
        default:
            return std::make_shared<UnknownException>(
                failure.message().isEmpty() ? QStringLiteral("unknown") : failure.message());
    }
}

QCoro::Task<InterceptorAction> VoreluneInterceptor::onError(HttpFailure failure) {
    // Mapping again would replace a ServerException, with its error text and feature, by a plain
    // HTTP one. Such a failure also calls for no login.
    if (dynamic_cast<const ApiException*>(failure.error().get())) {
        co_return InterceptorAction::next();
    }
    auto error = toApiException(failure);
    // A server that cannot be reached in time, or at all, counts here just as a 401 does.
    const bool loginMatters = dynamic_cast<const UnauthorizedException*>(error.get()) ||
                              dynamic_cast<const NetworkException*>(error.get()) ||
                              dynamic_cast<const NetworkTimeoutException*>(error.get());
    // A failure may carry no request; it then counts as not suppressed.
    const bool suppressed =
        failure.request() && failure.request()->flag(request_flags::kSuppressLoginRedirect);
    // The callback is tested too, since calling an empty std::function throws.
    if (loginMatters && !suppressed && onLoginRequired_) {
        onLoginRequired_();
    }
    co_return InterceptorAction::next(failure.withError(std::move(error)));
}

}  // namespace vorelune
