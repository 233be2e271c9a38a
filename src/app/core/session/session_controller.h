#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "core/di/provider.h"
#include "core/session/auth_refresh_service.h"
#include "core/settings/settings_repository.h"
#include "core/utils/clock.h"

namespace vorelune {

// The session keep-alive: refreshes the access token shortly before it
// expires, tries again while the server cannot be reached, and ends the
// session when it cannot be refreshed any more. One instance serves one
// access token; sessionKeepAliveProvider replaces it whenever the token
// changes and disposes the old one.
class SessionController : public std::enable_shared_from_this<SessionController> {
    struct Passkey {};

public:
    using Ms = std::chrono::milliseconds;

    // How long before the expiry the refresh happens.
    static constexpr Ms kRefreshMargin = AuthRefreshService::kRefreshMargin;
    // Next attempt after the server could not be reached.
    static constexpr Ms kRetryDelay{30'000};
    // Timers are armed in steps of at most this: the platform timer counts
    // milliseconds in an int, and tokens may live for months.
    static constexpr Ms kMaxTimerStep{24LL * 60 * 60 * 1000};

    static std::shared_ptr<SessionController> create(std::shared_ptr<SettingsRepository> settings,
                                                     std::shared_ptr<AuthRefreshService> service,
                                                     std::shared_ptr<Clock> clock,
                                                     std::function<void()> onLoginRequired);
    SessionController(Passkey, std::shared_ptr<SettingsRepository> settings,
                      std::shared_ptr<AuthRefreshService> service, std::shared_ptr<Clock> clock,
                      std::function<void()> onLoginRequired);
    SessionController(const SessionController&) = delete;
    SessionController& operator=(const SessionController&) = delete;

    // Arms the timer for the stored expiry, provided there is an access
    // token, a refresh token and an expiry; otherwise does nothing.
    void start(const std::optional<QString>& accessToken);
    // Stops for good: the timer is cancelled and a refresh under way is
    // ignored when it ends.
    void dispose();

    bool isDisposed() const { return disposed_; }
    bool isScheduled() const { return timer_.isActive(); }

private:
    // The next refresh in `delay`.
    void schedule(Ms delay);
    // The next refresh at `dueMs` (epoch milliseconds), now when it is past.
    void armUntil(qint64 dueMs);
    // After a refresh that left this keep-alive in place.
    void scheduleFromStoredExpiry();
    QCoro::Task<> refreshNow();

    std::shared_ptr<SettingsRepository> settings_;
    std::shared_ptr<AuthRefreshService> service_;
    std::shared_ptr<Clock> clock_;
    std::function<void()> onLoginRequired_;
    Timer timer_;
    bool disposed_ = false;
};

// Builds the keep-alive of the current token and ties it to the build.
std::monostate startSessionKeepAlive(di::Ref& ref);

// Owns the keep-alive timer; it has no value of its own. Watched by the root
// view for the whole run; rebuilt whenever the access token changes.
inline const di::Provider<std::monostate> sessionKeepAliveProvider{
    [](di::Ref& ref) { return startSessionKeepAlive(ref); }, {.name = "sessionKeepAliveProvider"}};

}  // namespace vorelune
