#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/http/http_client.h"
#include "core/session/auth_refresh_result.h"
#include "core/settings/settings_repository.h"
#include "core/utils/base_url.h"
#include "core/utils/clock.h"

namespace vorelune {

// Keeps the stored session usable: exchanges the refresh token for a new
// access token at "/api/auth/refresh" through a client of its own (no base
// URL, no interceptors, so no bearer header, retry or envelope handling).
// The refresh token is sent only when the configured server is the origin
// that issued the session; any other session is `invalid`.
//
// Refreshes are single-flight: whoever calls refresh() while one is under way
// gets that one's result. It never throws; every failure ends as `invalid`
// or `unavailable`. Create it with create(): a refresh under way keeps it alive.
class AuthRefreshService : public std::enable_shared_from_this<AuthRefreshService> {
    struct Passkey {};

public:
    using Ms = std::chrono::milliseconds;

    // A token that expires later than this is left alone unless forced.
    static constexpr Ms kRefreshMargin{45'000};
    static constexpr Ms kConnectTimeout{8'000};
    static constexpr Ms kReceiveTimeout{15'000};
    // The whole exchange, however slowly the server dribbles its answer: all
    // API requests wait for a refresh under way, so it must end.
    static constexpr Ms kExchangeDeadline = kConnectTimeout + kReceiveTimeout;
    // A token answer is a few kilobytes at most.
    static constexpr qint64 kMaxAnswerBytes = 1024 * 1024;

    static std::shared_ptr<AuthRefreshService> create(std::shared_ptr<SettingsRepository> settings,
                                                      std::function<void()> onTokensChanged,
                                                      std::shared_ptr<Clock> clock = nullptr);
    AuthRefreshService(Passkey, std::shared_ptr<SettingsRepository> settings,
                       std::function<void()> onTokensChanged, std::shared_ptr<Clock> clock);
    ~AuthRefreshService();
    AuthRefreshService(const AuthRefreshService&) = delete;
    AuthRefreshService& operator=(const AuthRefreshService&) = delete;

    // Refreshes unless the stored token is valid for more than kRefreshMargin
    // (always, when `force`). A call that joins a refresh under way gets its
    // result whatever `force` it gave, `stillValid` included.
    QCoro::Task<AuthRefreshResult> refresh(bool force = false);

    // Clears the stored session, then calls onTokensChanged.
    QCoro::Task<> expireSession();

    bool isRefreshing() const { return inFlight_ != nullptr; }
    // The service's own client (tests look at its options).
    const HttpClient& httpClient() const { return *client_; }

    // The stored expiry in milliseconds since the epoch; none when absent or
    // unreadable.
    static std::optional<qint64> storedExpiryMs(const SettingsRepository& settings);

private:
    struct Flight;
    struct JoinAwaiter;

    QCoro::Task<AuthRefreshResult> performRefresh(bool force);

    std::shared_ptr<SettingsRepository> settings_;
    std::function<void()> onTokensChanged_;
    std::shared_ptr<Clock> clock_;
    std::shared_ptr<HttpClient> client_;
    std::shared_ptr<Flight> inFlight_;
};

}  // namespace vorelune
