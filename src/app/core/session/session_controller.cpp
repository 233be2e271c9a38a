/*
 * Keeps one access token alive by chaining single-shot timers to refresh attempts. start() takes
 * the stored expiry and arms the timer; when it fires, refreshNow() asks the refresh service and,
 * depending on the result, arms again or ends the session. Each arming goes through armUntil(),
 * which refuses once disposed_ is set. startSessionKeepAlive() ties an instance to one provider
 * build.
 */
#include "core/session/session_controller.h"

#include <algorithm>

#include "core/di/ref.h"
#include "core/session/auth_refresh_service_provider.h"
#include "core/session/session_log.h"
#include "core/settings/auth_token_provider.h"
#include "core/settings/settings_repository_provider.h"
#include "core/utils/clock_provider.h"

namespace vorelune {

std::shared_ptr<SessionController> SessionController::create(
    std::shared_ptr<SettingsRepository> settings, std::shared_ptr<AuthRefreshService> service,
    std::shared_ptr<Clock> clock, std::function<void()> onLoginRequired) {
    // Shared ownership is required: refreshNow() calls shared_from_this(), which throws on an
    // object that no shared_ptr owns.
    return std::make_shared<SessionController>(Passkey{}, std::move(settings), std::move(service),
                                               std::move(clock), std::move(onLoginRequired));
}

SessionController::SessionController(Passkey, std::shared_ptr<SettingsRepository> settings,
                                     std::shared_ptr<AuthRefreshService> service,
                                     std::shared_ptr<Clock> clock,
                                     std::function<void()> onLoginRequired)
    : settings_(std::move(settings)),
      service_(std::move(service)),
      clock_(std::move(clock)),
      onLoginRequired_(std::move(onLoginRequired)) {}

void SessionController::start(const std::optional<QString>& accessToken) {
    if (disposed_ || !accessToken || accessToken->isEmpty()) {
        return;
    }
    std::optional<QString> refreshToken;
    try {
        refreshToken = settings_->refreshToken();
    } catch (const std::exception&) {
        qCWarning(lcSession) << "stored refresh token is unreadable";
    }
    if (!refreshToken || refreshToken->isEmpty()) {
        return;
    }
    const std::optional<qint64> expiresAtMs = AuthRefreshService::storedExpiryMs(*settings_);
    if (!expiresAtMs) {
        return;
    }
    // The result may already be in the past; armUntil() then uses a delay of zero.
    armUntil(*expiresAtMs - kRefreshMargin.count());
}

void SessionController::dispose() {
    disposed_ = true;
    timer_.cancel();
}

void SessionController::schedule(Ms delay) {
    armUntil(clock_->nowMs() + delay.count());
}

void SessionController::armUntil(qint64 dueMs) {
    if (disposed_) {
        return;
    }
    const qint64 delay = std::max<qint64>(0, dueMs - clock_->nowMs());
    std::weak_ptr<SessionController> weak = weak_from_this();
    // Long waits are split, and each step measures again from the absolute due time, so the steps
    // add no drift. With 60 hours left, the timer runs for 24, 24 and then 12 hours, and only the
    // last one refreshes.
    if (delay > kMaxTimerStep.count()) {
        timer_ = clock_->singleShot(kMaxTimerStep, [weak, dueMs] {
            if (auto self = weak.lock()) {
                self->armUntil(dueMs);
            }
        });
        return;
    }
    qCDebug(lcSession) << "next token refresh in" << delay << "ms";
    // Only a weak pointer is captured, so a pending timer does not keep the controller alive, and
    // a callback that runs after its release does nothing.
    timer_ = clock_->singleShot(Ms(delay), [weak] {
        if (auto self = weak.lock()) {
            self->refreshNow();
        }
    });
}

void SessionController::scheduleFromStoredExpiry() {
    const std::optional<qint64> expiresAtMs = AuthRefreshService::storedExpiryMs(*settings_);
    if (expiresAtMs) {
        armUntil(*expiresAtMs - kRefreshMargin.count());
    }
}

QCoro::Task<> SessionController::refreshNow() {
    // Keeps the members valid across the suspensions below, even if the provider drops the
    // controller meanwhile.
    auto self = shared_from_this();
    const std::shared_ptr<AuthRefreshService> service = service_;
    // Joins a refresh that a request may have started already.
    const AuthRefreshResult result = co_await service->refresh(true);
    // dispose() may have run during the wait, for example because the refresh stored a new token.
    // The result then no longer concerns this instance, which must neither arm a timer nor end the
    // session.
    if (disposed_) {
        co_return;
    }
    switch (result) {
        case AuthRefreshResult::invalid:
            // disposed_ is not tested again after this wait, so the login request is still raised
            // if expiring the session disposes this controller.
            co_await service->expireSession();
            if (onLoginRequired_) {
                onLoginRequired_();
            }
            co_return;
        case AuthRefreshResult::unavailable:
            schedule(kRetryDelay);
            co_return;
        case AuthRefreshResult::refreshed:
        case AuthRefreshResult::stillValid:
            // A new token replaces this keep-alive (disposed above). Still
            // here: the token is the same, so carry on from the stored expiry.
            scheduleFromStoredExpiry();
            co_return;
    }
}

std::monostate startSessionKeepAlive(di::Ref& ref) {
    const std::optional<QString> accessToken = ref.watch(authTokenProvider);
    auto settings = ref.watch(settingsRepositoryProvider);
    auto controller =
        SessionController::create(std::move(settings), ref.read(authRefreshServiceProvider),
                                  ref.read(clockProvider), loginRequiredCallback(ref));
    // Registered before start(), so the cleanup is in place before a timer exists. The captured
    // pointer also keeps the controller alive once this function returns.
    ref.onDispose([controller] { controller->dispose(); });
    controller->start(accessToken);
    return {};
}

}  // namespace vorelune
