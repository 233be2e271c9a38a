#include "core/session/auth_refresh_service.h"

#include <utility>

#include "core/http/cancel_token.h"
#include "core/http/http_failure.h"
#include "core/session/auth_session_tokens.h"
#include "core/session/session_log.h"
#include "core/utils/url_origin.h"

namespace vorelune {

Q_LOGGING_CATEGORY(lcSession, "vorelune.session", QtWarningMsg)

namespace {

const QString kRefreshPath = QStringLiteral("/api/auth/refresh");

}  // namespace

// One refresh under way and the callers waiting for its result.
struct AuthRefreshService::Flight {
    std::optional<AuthRefreshResult> result;
    std::vector<std::coroutine_handle<>> waiters;
};

// Suspends a later caller until the flight has its result. Non-owning: the
// caller's frame keeps the flight alive.
struct AuthRefreshService::JoinAwaiter {
    Flight* flight;

    bool await_ready() const noexcept { return flight->result.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) { flight->waiters.push_back(handle); }
    AuthRefreshResult await_resume() const noexcept { return *flight->result; }
};

std::shared_ptr<AuthRefreshService> AuthRefreshService::create(
    std::shared_ptr<SettingsRepository> settings, std::function<void()> onTokensChanged,
    std::shared_ptr<Clock> clock) {
    return std::make_shared<AuthRefreshService>(Passkey{}, std::move(settings),
                                                std::move(onTokensChanged), std::move(clock));
}

AuthRefreshService::AuthRefreshService(Passkey, std::shared_ptr<SettingsRepository> settings,
                                       std::function<void()> onTokensChanged,
                                       std::shared_ptr<Clock> clock)
    : settings_(std::move(settings)),
      onTokensChanged_(std::move(onTokensChanged)),
      clock_(clock ? std::move(clock) : std::make_shared<SystemClock>()) {
    HttpClientOptions options;
    options.headers.set("Accept", "application/json");
    options.connectTimeout = kConnectTimeout;
    options.receiveTimeout = kReceiveTimeout;
    options.maxBodyBytes = kMaxAnswerBytes;
    client_ = HttpClient::create(std::move(options), clock_);
}

AuthRefreshService::~AuthRefreshService() = default;

std::optional<qint64> AuthRefreshService::storedExpiryMs(const SettingsRepository& settings) {
    try {
        const std::optional<QDateTime> expiresAt = settings.tokenExpiresAt();
        if (expiresAt) {
            return expiresAt->toMSecsSinceEpoch();
        }
    } catch (const std::exception&) {
        qCWarning(lcSession) << "stored token expiry is unreadable";
    }
    return std::nullopt;
}

QCoro::Task<AuthRefreshResult> AuthRefreshService::refresh(bool force) {
    auto self = shared_from_this();
    if (std::shared_ptr<Flight> flight = inFlight_) {
        co_await JoinAwaiter{flight.get()};
        co_return *flight->result;
    }

    auto flight = std::make_shared<Flight>();
    inFlight_ = flight;
    AuthRefreshResult result = AuthRefreshResult::unavailable;
    try {
        result = co_await performRefresh(force);
    } catch (const std::exception& error) {
        qCWarning(lcSession) << "token refresh failed:" << error.what();
    } catch (...) {
        qCWarning(lcSession) << "token refresh failed";
    }
    qCDebug(lcSession) << "token refresh:" << toString(result);

    flight->result = result;
    if (inFlight_ == flight) {
        inFlight_.reset();
    }
    const std::vector<std::coroutine_handle<>> waiters = std::exchange(flight->waiters, {});
    for (const auto waiter : waiters) {
        waiter.resume();
    }
    co_return result;
}

QCoro::Task<AuthRefreshResult> AuthRefreshService::performRefresh(bool force) {
    const std::optional<QString> refreshToken = settings_->refreshToken();
    if (!refreshToken || refreshToken->isEmpty()) {
        co_return AuthRefreshResult::invalid;
    }
    if (!force) {
        const std::optional<qint64> expiresAtMs = storedExpiryMs(*settings_);
        if (expiresAtMs && *expiresAtMs - clock_->nowMs() > kRefreshMargin.count()) {
            co_return AuthRefreshResult::stillValid;
        }
    }

    const QString refreshUrl = trimmedBaseUrl(settings_->serverUrl()) + kRefreshPath;
    // The refresh token only ever goes back to the server that issued it. A
    // session of another server than the configured one is of no use here.
    // (Without a usable address nothing goes anywhere: the client refuses it.)
    const QUrl issuer = settings_->tokenOrigin();
    const QUrl target(refreshUrl, QUrl::TolerantMode);
    if (isHttpUrl(target) && !sameOrigin(issuer, target)) {
        qCInfo(lcSession) << "the stored session was issued by another server: not refreshed";
        co_return AuthRefreshResult::invalid;
    }

    RequestOptions request("POST", refreshUrl);
    request.data = Json{{"refresh_token", refreshToken->toStdString()}};
    request.headers.set("Content-Type", "application/json");
    // A redirect would carry the refresh token in its body to wherever it points.
    request.followRedirects = false;
    auto cancel = std::make_shared<CancelToken>();
    request.cancelToken = cancel;
    const Timer deadline = clock_->singleShot(kExchangeDeadline, [cancel] { cancel->cancel(); });

    const std::shared_ptr<HttpClient> client = client_;
    std::optional<HttpResponse> answer;
    int refusedStatus = 0;
    try {
        answer = co_await client->request(std::move(request));
    } catch (const HttpFailure& failure) {
        // The message and URL only: the request holds the refresh token.
        qCInfo(lcSession).noquote() << "token refresh request failed:" << toString(failure.kind())
                                    << "status" << failure.statusCode();
        refusedStatus = failure.statusCode();
    }
    const bool refused = refusedStatus == 400 || refusedStatus == 401;
    if (!answer && !refused) {
        co_return AuthRefreshResult::unavailable;
    }
    // The session may have ended (signed out, another server) or been
    // replaced by a new sign-in while the request was out. An answer is then
    // about a session that is gone: nothing is stored and nothing is expired.
    if (settings_->refreshToken() != refreshToken || settings_->tokenOrigin() != issuer) {
        qCInfo(lcSession) << "the session changed during its refresh: the answer is dropped";
        co_return AuthRefreshResult::unavailable;
    }
    if (!answer) {
        co_return AuthRefreshResult::invalid;
    }

    const std::optional<AuthSessionTokens> tokens = AuthSessionTokens::fromJson(answer->data);
    if (!tokens) {
        qCInfo(lcSession) << "token refresh answer holds no usable access token";
        co_return AuthRefreshResult::invalid;
    }
    // The server may keep the refresh token as it is and not send it again.
    std::optional<QString> nextRefreshToken = tokens->refreshToken();
    if (!nextRefreshToken) {
        nextRefreshToken = refreshToken;
    }
    co_await settings_->setAuthSession(issuer, tokens->accessToken(), tokens->expiresIn(),
                                       std::move(nextRefreshToken));
    if (onTokensChanged_) {
        onTokensChanged_();
    }
    co_return AuthRefreshResult::refreshed;
}

QCoro::Task<> AuthRefreshService::expireSession() {
    auto self = shared_from_this();
    try {
        co_await settings_->clearAuthSession();
    } catch (const std::exception& error) {
        // The store has dropped the values in memory already; the session is
        // over for this run either way.
        qCWarning(lcSession) << "clearing the stored session failed:" << error.what();
    }
    if (onTokensChanged_) {
        onTokensChanged_();
    }
}

}  // namespace vorelune
