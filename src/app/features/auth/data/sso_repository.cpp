#include "features/auth/data/sso_repository.h"

#include <utility>

#include "core/api/clients/rest_call.h"
#include "core/api/request_flags.h"
#include "core/http/request_options.h"

namespace vorelune {

namespace {

RequestOptions ssoRequest(const QString& path, QList<QPair<QString, QString>> query) {
    RequestOptions request("GET", path);
    request.query = std::move(query);
    // The user is on the login screen already: a failed sign-in call must not
    // raise the login flag, which would rebuild the router under them.
    request.extra.insert(request_flags::kSuppressLoginRedirect, true);
    return request;
}

// The requests are built before the co_await: GCC 12 mishandles temporaries
// made of literals inside a co_await expression.
QCoro::Task<std::optional<QString>> startSso(std::shared_ptr<HttpClient> client, QString state,
                                             QString platform) {
    QList<QPair<QString, QString>> query{{QStringLiteral("state"), state}};
    if (!platform.isEmpty()) {
        query.append({QStringLiteral("platform"), platform});
    }
    RequestOptions request = ssoRequest(SsoRepository::kStartPath, std::move(query));
    const Json answer = co_await rest::fetch(std::move(client), std::move(request));
    co_return SsoRepository::authorizeUrlOf(answer);
}

QCoro::Task<std::optional<AuthSessionTokens>> pollSso(std::shared_ptr<HttpClient> client,
                                                      QString state) {
    QList<QPair<QString, QString>> query{{QStringLiteral("state"), state}};
    RequestOptions request = ssoRequest(SsoRepository::kStatusPath, std::move(query));
    const Json answer = co_await rest::fetch(std::move(client), std::move(request));
    co_return AuthSessionTokens::fromJson(answer);
}

}  // namespace

SsoRepository::SsoRepository(std::shared_ptr<HttpClient> client) : client_(std::move(client)) {}

QCoro::Task<std::optional<QString>> SsoRepository::start(QString state, QString platform) const {
    return startSso(client_, std::move(state), std::move(platform));
}

QCoro::Task<std::optional<AuthSessionTokens>> SsoRepository::getTokens(QString state) const {
    return pollSso(client_, std::move(state));
}

QUrl SsoRepository::serverUrl() const {
    return QUrl(client_->options().baseUrl, QUrl::TolerantMode);
}

std::optional<QString> SsoRepository::authorizeUrlOf(const Json& answer) {
    if (!answer.is_object()) {
        return std::nullopt;
    }
    // "url" only stands in when "authorize_url" is absent or null: an
    // "authorize_url" of another kind is an unusable answer.
    std::optional<QString> url =
        json::optionalText(json::firstPresent(answer, {"authorize_url", "url"}));
    if (!url || url->isEmpty()) {
        return std::nullopt;
    }
    return url;
}

}  // namespace vorelune
