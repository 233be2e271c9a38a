#pragma once

#include <QUrl>
#include <functional>
#include <memory>

#include "core/http/interceptor.h"
#include "core/session/auth_refresh_service.h"
#include "core/settings/settings_repository.h"

namespace vorelune {

class HttpClient;

// First in the shared client's chain. Before a request it refreshes a token
// about to expire and adds the bearer header; after a 401 it forces a refresh
// and replays the request once ("auth_retry"), ends the session when the
// refresh is refused, and keeps the user off the login screen
// ("suppress_login_redirect") when the server could not be reached for it.
//
// The bearer token only goes to the origin (scheme, host, port) of the
// client's base URL, and only when that is the origin that issued it;
// requests for any other origin leave without one.
class AuthRefreshInterceptor final : public Interceptor {
public:
    // `client` owns this interceptor and so outlives it.
    AuthRefreshInterceptor(HttpClient& client, std::shared_ptr<SettingsRepository> settings,
                           std::shared_ptr<AuthRefreshService> refreshService,
                           std::function<void()> onLoginRequired);

    QCoro::Task<InterceptorAction> onRequest(std::shared_ptr<RequestOptions> request) override;
    QCoro::Task<InterceptorAction> onError(HttpFailure failure) override;

    // Sign-in and refresh endpoints: never refreshed for, their headers untouched.
    static bool _isAuthRoute(const RequestOptions& request);
    // Sets "Authorization: Bearer <token>" when the session's bearer rule
    // (core/session/bearer_rule.h) allows it for the request's address;
    // removes any Authorization header otherwise.
    void _setAuthorization(RequestOptions& request) const;

private:
    HttpClient& client_;
    std::shared_ptr<SettingsRepository> settings_;
    std::shared_ptr<AuthRefreshService> refreshService_;
    std::function<void()> onLoginRequired_;
};

}  // namespace vorelune
