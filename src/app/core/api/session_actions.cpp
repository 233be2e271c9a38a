/*
 * Ends the stored session, on request or because the server address moved to another origin. Both
 * coroutines take the lifetime token and the settings from the container before they first
 * suspend, and touch its providers again only once the token shows that it is still there.
 * changeServerUrl hands over to signOut when the session must end, and otherwise rebuilds only the
 * client.
 */
#include "core/api/session_actions.h"

#include <QUrl>
#include <memory>

#include "core/api/http_client_provider.h"
#include "core/settings/auth_token_provider.h"
#include "core/settings/settings_repository_provider.h"
#include "core/utils/base_url.h"
#include "core/utils/url_origin.h"

namespace vorelune {

namespace {

// Either token alone counts as a session; a stored but empty string counts as none.
bool holdsSession(const SettingsRepository& settings) {
    const std::optional<QString> access = settings.authToken();
    const std::optional<QString> refresh = settings.refreshToken();
    return (access && !access->isEmpty()) || (refresh && !refresh->isEmpty());
}

}  // namespace

QCoro::Task<bool> signOut(di::Container& container) {
    // The container may go while the store writes: only locals until checked.
    di::Container* const owner = &container;
    const std::weak_ptr<const void> alive = owner->lifetime();
    const std::shared_ptr<SettingsRepository> settings = owner->read(settingsRepositoryProvider);
    co_await settings->clearAuthSession();
    if (alive.expired() || owner->isDisposed()) {
        co_return false;
    }
    // Comes after the store is cleared, so that a rebuild cannot pick the old tokens up from it
    // again.
    owner->invalidate(httpClientProvider);
    owner->invalidate(authTokenProvider);
    owner->read(requireLoginProvider.notifier()).setState(true);
    co_return true;
}

QCoro::Task<bool> changeServerUrl(di::Container& container, QString url) {
    di::Container* const owner = &container;
    const std::weak_ptr<const void> alive = owner->lifetime();
    const std::shared_ptr<SettingsRepository> settings = owner->read(settingsRepositoryProvider);
    // Decided before the write: a session stored by an older version belongs
    // to the address configured until now.
    const QUrl next(_normalizeBaseUrl(url), QUrl::TolerantMode);
    const bool endsSession = holdsSession(*settings) && !sameOrigin(settings->tokenOrigin(), next);
    co_await settings->setServerUrl(std::move(url));
    if (alive.expired() || owner->isDisposed()) {
        co_return false;
    }
    if (endsSession) {
        co_return co_await signOut(*owner);
    }
    owner->invalidate(httpClientProvider);
    co_return false;
}

}  // namespace vorelune
