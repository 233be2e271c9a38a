/*
 * Decides whether a request address may carry the stored bearer token and shapes the answer as
 * headers. The four-argument check holds the rule; the settings overload feeds it the stored
 * address, origin and token, and the header rule calls that overload for each address it is asked
 * about.
 */
#include "core/session/bearer_rule.h"

#include <exception>
#include <utility>

#include "core/session/session_log.h"
#include "core/settings/settings_repository.h"
#include "core/utils/base_url.h"
#include "core/utils/url_origin.h"

namespace vorelune {

std::optional<QByteArray> sessionAuthorization(const QUrl& url, const QUrl& configuredServer,
                                               const QUrl& tokenOrigin,
                                               const std::optional<QString>& token) {
    if (!token || token->isEmpty() || !sameOrigin(url, configuredServer) ||
        !sameOrigin(url, tokenOrigin)) {
        return std::nullopt;
    }
    return "Bearer " + token->toUtf8();
}

std::optional<QByteArray> sessionAuthorization(const SettingsRepository& settings,
                                               const QUrl& url) {
    // The repository's getters throw when a stored value has the wrong type. Catching that here
    // makes the caller see "no bearer" instead of an exception.
    try {
        const QUrl server(_normalizeBaseUrl(settings.serverUrl()), QUrl::TolerantMode);
        return sessionAuthorization(url, server, settings.tokenOrigin(), settings.authToken());
    } catch (const std::exception&) {
        qCWarning(lcSession) << "stored session is unreadable: no bearer";
        return std::nullopt;
    }
}

SessionHeadersRule sessionHeadersRule(std::shared_ptr<const SettingsRepository> settings) {
    return [settings = std::move(settings)](const QUrl& url) -> SessionHeaders {
        if (const std::optional<QByteArray> bearer = sessionAuthorization(*settings, url)) {
            return {{QByteArrayLiteral("Authorization"), *bearer}};
        }
        return {};
    };
}

}  // namespace vorelune
