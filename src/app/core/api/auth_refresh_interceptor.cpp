/*
 * Attaches the session's bearer token to outgoing requests and tries to recover from a 401. Both
 * hooks work through one AuthRefreshService and _setAuthorization, which reads the session from
 * the settings at the moment of the call, so a refresh has to finish before the header is written.
 * In onError the refresh result decides the path: replay, end of session, or passing the 401 on
 * with a flag.
 */
#include "core/api/auth_refresh_interceptor.h"

#include <optional>

#include "core/api/request_flags.h"
#include "core/http/http_client.h"
#include "core/http/http_log.h"
#include "core/session/bearer_rule.h"

namespace vorelune {

namespace {

const QString kAppsSsoPrefix = QStringLiteral("/api/vorelune/apps/v2/sso/");

}  // namespace

AuthRefreshInterceptor::AuthRefreshInterceptor(HttpClient& client,
                                               std::shared_ptr<SettingsRepository> settings,
                                               std::shared_ptr<AuthRefreshService> refreshService,
                                               std::function<void()> onLoginRequired)
    : client_(client),
      settings_(std::move(settings)),
      refreshService_(std::move(refreshService)),
      onLoginRequired_(std::move(onLoginRequired)) {}

// Only the path is compared, not the host or query. The first three match in full, the last by
// prefix, whose closing slash matters: ".../v2/sso/x" matches, ".../v2/sso" does not.
bool AuthRefreshInterceptor::_isAuthRoute(const RequestOptions& request) {
    const QString path = request.uri().path();
    return path == QLatin1String("/api/auth/login") || path == QLatin1String("/api/auth/refresh") ||
           path == QLatin1String("/api/auth/session") || path.startsWith(kAppsSsoPrefix);
}

void AuthRefreshInterceptor::_setAuthorization(RequestOptions& request) const {
    if (const std::optional<QByteArray> bearer = sessionAuthorization(*settings_, request.uri())) {
        request.headers.set("Authorization", *bearer);
    } else {
        // A replay reuses the same request object, so a header from the first attempt may still be
        // there and would otherwise go out.
        request.headers.remove("Authorization");
    }
}

QCoro::Task<InterceptorAction> AuthRefreshInterceptor::onRequest(
    std::shared_ptr<RequestOptions> request) {
    if (_isAuthRoute(*request)) {
        co_return InterceptorAction::next();
    }
    // The result does not matter here: after `invalid` the request simply
    // goes out without a token, and its 401 is dealt with below.
    const std::shared_ptr<AuthRefreshService> service = refreshService_;
    co_await service->refresh();
    _setAuthorization(*request);
    co_return InterceptorAction::next();
}

QCoro::Task<InterceptorAction> AuthRefreshInterceptor::onError(HttpFailure failure) {
    const std::shared_ptr<RequestOptions> request = failure.request();
    // The null check comes first because the later tests dereference the request. A replay that
    // gets another 401 carries kAuthRetry and stops here, which prevents a loop.
    if (!request || failure.statusCode() != 401 || request->flag(request_flags::kAuthRetry) ||
        _isAuthRoute(*request)) {
        co_return InterceptorAction::next();
    }
    // The client, and so this interceptor, is kept alive by the request under way.
    const std::shared_ptr<AuthRefreshService> service = refreshService_;
    HttpClient& client = client_;
    const AuthRefreshResult result = co_await service->refresh(true);
    switch (result) {
        case AuthRefreshResult::refreshed:
        case AuthRefreshResult::stillValid: {
            // Set before the fetch, since the replay shares this object and its own 401 must find
            // the flag.
            request->extra[request_flags::kAuthRetry] = true;
            _setAuthorization(*request);
            std::optional<HttpResponse> answer;
            std::optional<HttpFailure> replayFailure;
            try {
                answer = co_await client.fetch(request);
            } catch (const HttpFailure& failed) {
                replayFailure = failed;
            }
            if (answer) {
                co_return InterceptorAction::resolve(std::move(*answer));
            }
            // The replay's failure takes the place of the original 401: a replay answered with 500
            // is reported as 500.
            co_return InterceptorAction::next(std::move(*replayFailure));
        }
        case AuthRefreshResult::invalid:
            // Awaited before the callback, so onLoginRequired_ runs after the session has been
            // ended.
            co_await service->expireSession();
            if (onLoginRequired_) {
                onLoginRequired_();
            }
            co_return InterceptorAction::next();
        case AuthRefreshResult::unavailable:
            request->extra[request_flags::kSuppressLoginRedirect] = true;
            co_return InterceptorAction::next();
    }
    co_return InterceptorAction::next();
}

}  // namespace vorelune
