#include "features/auth/presentation/login_screen_model.h"

#include <QLoggingCategory>
#include <QUrl>
#include <exception>

#include "core/api/session_actions.h"
#include "core/build_config.h"
#include "core/navigation/app_router.h"
#include "core/navigation/app_router_provider.h"
#include "core/settings/auth_token_provider.h"
#include "core/settings/settings_repository_provider.h"

namespace vorelune {

namespace {

Q_LOGGING_CATEGORY(lcLogin, "vorelune.login", QtWarningMsg)

QString defaultServerUrl() {
    return QString::fromUtf8(build::kDefaultServerUrl);
}

}  // namespace

LoginScreenModel::LoginScreenModel(di::Container& container, std::shared_ptr<AppRouter> router,
                                   QObject* parent)
    : QObject(parent), container_(container), router_(std::move(router)), watcher_(container) {
    serverText_ = container_.read(settingsRepositoryProvider)->serverUrl();
    watcher_.watch(settingsRepositoryProvider, [this](const auto&) { Q_EMIT changed(); });
    watcher_.watch(ssoProvider, [this](const SsoState& next) { onSso(next); });
}

LoginScreenModel::~LoginScreenModel() {
    shown_.reset();
}

void LoginScreenModel::setServerText(const QString& text) {
    if (text == serverText_) {
        return;
    }
    serverText_ = text;
    Q_EMIT serverTextChanged();
}

void LoginScreenModel::setChangeServer(bool change) {
    if (change == changeServer_) {
        return;
    }
    changeServer_ = change;
    Q_EMIT changeServerChanged();
}

QString LoginScreenModel::buttonText() const {
    return busy() ? kWaitingLabel : kSignInLabel;
}

QString LoginScreenModel::serverLabel() const {
    return QStringLiteral("Serveur : ") +
           _displayUrl(container_.read(settingsRepositoryProvider)->serverUrl());
}

QString LoginScreenModel::serverFieldHint() const {
    return defaultServerUrl();
}

QString LoginScreenModel::_displayUrl(const QString& url) {
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty()) {
        return QUrl(defaultServerUrl()).host();
    }
    return trimmed;
}

void LoginScreenModel::onSso(const SsoState& next) {
    // The first value is the state this page found: a sign-in finished
    // before (and since signed out) is no reason to leave.
    const bool arrived = seenSso_ && sso_.phase != SsoPhase::done;
    seenSso_ = true;
    sso_ = next;
    Q_EMIT changed();
    if (next.phase == SsoPhase::done && arrived) {
        // The sign-in has stored the session and so rebuilt the router,
        // which starts again at the splash screen on its own.
        if (stillRouted()) {
            goSplash();
        }
    }
}

bool LoginScreenModel::stillRouted() {
    if (!container_.exists(appRouterProvider)) {
        return true;
    }
    return container_.read(appRouterProvider) == router_;
}

void LoginScreenModel::goSplash() {
    // Navigating replaces this page: nothing of it may be touched afterwards.
    const std::shared_ptr<AppRouter> router = router_;
    router->goNamed(QStringLiteral("splash"));
}

void LoginScreenModel::startSso() {
    _startSso();
}

QCoro::Task<> LoginScreenModel::_startSso() {
    const std::weak_ptr<int> shown = shown_;
    di::Container& container = container_;
    try {
        co_await _saveServerIfChanged();
    } catch (const std::exception& error) {
        // The sign-in would go to the previous server: better not start it.
        qCWarning(lcLogin) << "the server address could not be saved:" << error.what();
        co_return;
    }
    if (shown.expired()) {
        co_return;
    }
    co_await container.read(ssoProvider.notifier()).start();
}

QCoro::Task<> LoginScreenModel::_saveServerIfChanged() {
    const QString text = serverText_.trimmed();
    if (!changeServer_ || text.isEmpty()) {
        co_return;
    }
    const std::weak_ptr<int> shown = shown_;
    di::Container& container = container_;
    const std::shared_ptr<SettingsRepository> settings = container.read(settingsRepositoryProvider);
    if (text == settings->serverUrl()) {
        co_return;
    }
    // The sign-in requests must go to the new server; a session of another
    // server, if one is still stored, ends here.
    co_await changeServerUrl(container, text);
    if (!shown.expired()) {
        Q_EMIT changed();
    }
}

void LoginScreenModel::back() {
    container_.read(ssoProvider.notifier()).reset();
    container_.read(requireLoginProvider.notifier()).setState(false);
    // Lowering the flag rebuilds the router when a session is stored; the
    // new one is at the splash screen already.
    if (stillRouted()) {
        goSplash();
    }
}

}  // namespace vorelune
