/*
 * Backs the profile page: it mirrors the sign-in state and theme mode from watched providers, and
 * runs the page's slower operations as coroutines. The invokable methods start those coroutines
 * without waiting for them. The page can be destroyed during any await, so each coroutine takes a
 * QPointer to itself and local copies of what it needs beforehand, and checks the pointer before
 * touching members again. An update check fills lastResult_, which the update texts and
 * canDownload() read and which downloadUpdate() starts from.
 */
#include "features/settings/presentation/settings_screen_model.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>
#include <exception>

#include "core/api/session_actions.h"
#include "core/build_config.h"
#include "core/navigation/app_routes.h"
#include "core/settings/auth_token_provider.h"
#include "core/settings/settings_repository_provider.h"
#include "core/theme/theme_provider.h"
#include "core/update/update_checker.h"
#include "core/utils/clock_provider.h"
#include "core/utils/package_info.h"
#include "core/utils/url_launcher.h"
#include "shared/views/shortcuts_dialog.h"
#include "shared/views/snack_host.h"
#include "shared/views/update_actions.h"

namespace vorelune {

namespace {

// The QtWarningMsg threshold keeps the debug line of checkUpdate() silent unless logging rules
// enable it.
Q_LOGGING_CATEGORY(settingsScreenLog, "vorelune.profile", QtWarningMsg)

struct ThemeChoice {
    ThemeMode mode;
    const char* label;
    const char* icon;
};

const ThemeChoice kThemeChoices[] = {
    {ThemeMode::light, "Clair", "light_mode"},
    {ThemeMode::dark, "Sombre", "dark_mode"},
    {ThemeMode::system, "Auto", "brightness_auto"},
};

// The mode shows at once; a store that cannot save it only costs the next
// start its choice.
QCoro::Task<> saveThemeMode(QCoro::Task<> write) {
    // selectThemeMode() drops the task, so a failure not logged here would be seen nowhere.
    try {
        co_await std::move(write);
    } catch (const std::exception& failure) {
        qCWarning(settingsScreenLog) << "theme mode not saved:" << failure.what();
    }
}

QString versionTextOf(const PackageInfo& info) {
    // An empty version gives the bare placeholder; version "1.4.0" with build "27" gives "Version
    // 1.4.0+27".
    if (info.version.isEmpty()) {
        return QStringLiteral("Version…");
    }
    return QStringLiteral("Version ") + info.version + QLatin1Char('+') + info.buildNumber;
}

}  // namespace

SettingsScreenModel::SettingsScreenModel(const PageContext& context, QObject* parent)
    : QObject(parent),
      container_(context.container),
      router_(context.router),
      watcher_(context.container) {
    // The address and the version are read once, while the token and the theme mode below are
    // watched.
    serverText_ = container_.read(settingsRepositoryProvider)->serverUrl();
    versionText_ = versionTextOf(container_.read(packageInfoProvider));
    watcher_.watch(authTokenProvider, [this](const std::optional<QString>& token) {
        // An empty token counts as signed out. Replacing one non-empty token with another leaves
        // the flag true and emits nothing.
        const bool signedIn = token && !token->isEmpty();
        if (signedIn != signedIn_) {
            signedIn_ = signedIn;
            Q_EMIT signedInChanged();
        }
    });
    watcher_.watch(themeModeProvider, [this](const ThemeMode& mode) {
        if (mode != themeMode_) {
            themeMode_ = mode;
            Q_EMIT themeModeChanged();
        }
    });
}

SettingsScreenModel::~SettingsScreenModel() = default;

void SettingsScreenModel::setServerText(const QString& text) {
    // Ignoring an equal text keeps a field bound in both directions from signalling itself in a
    // loop. Nothing is stored until saveServerUrl().
    if (text == serverText_) {
        return;
    }
    serverText_ = text;
    Q_EMIT serverTextChanged();
}

QString SettingsScreenModel::defaultServerUrl() {
    return QString::fromUtf8(build::kDefaultServerUrl);
}

QVariantList SettingsScreenModel::themeChoices() {
    QVariantList choices;
    for (const ThemeChoice& choice : kThemeChoices) {
        // "mode" holds the name from themeModeName(), the form that selectedThemeMode() also
        // returns and that selectThemeMode() converts back.
        choices.append(QVariantMap{
            {QStringLiteral("mode"), themeModeName(choice.mode)},
            {QStringLiteral("label"), QString::fromUtf8(choice.label)},
            {QStringLiteral("icon"), QString::fromLatin1(choice.icon)},
        });
    }
    return choices;
}

QString SettingsScreenModel::checkLabel() const {
    return checking_ ? QStringLiteral("Vérification…")
                     : QStringLiteral("Vérifier les mises à jour");
}

QString SettingsScreenModel::updateStatus() const {
    // Empty until a check has brought an answer, so the view shows no status before that.
    if (!lastResult_) {
        return {};
    }
    return lastResult_->available ? QStringLiteral("Mise à jour disponible")
                                  : QStringLiteral("Vorelune est à jour");
}

QString SettingsScreenModel::updateVersion() const {
    if (!lastResult_ || !lastResult_->version) {
        return {};
    }
    return QStringLiteral("Dernière version : ") + *lastResult_->version;
}

QString SettingsScreenModel::updateNotes() const {
    if (!lastResult_ || !lastResult_->releaseNotes) {
        return {};
    }
    return *lastResult_->releaseNotes;
}

bool SettingsScreenModel::canDownload() const {
    // downloadUpdate() relies on this test before it dereferences lastResult_.
    return lastResult_ && lastResult_->available && lastResult_->downloadUrl.has_value();
}

void SettingsScreenModel::_saveServerUrl() {
    // The returned task is dropped: a QCoro coroutine starts at once and runs on without its Task
    // object, so the caller gets control back at the first suspension. _logout(), _checkUpdate()
    // and download() work the same way.
    saveServerUrl();
}

void SettingsScreenModel::_logout() {
    logout();
}

void SettingsScreenModel::_checkUpdate() {
    checkUpdate();
}

void SettingsScreenModel::download() {
    downloadUpdate();
}

QCoro::Task<> SettingsScreenModel::saveServerUrl() {
    const QString url = serverText_.trimmed();
    if (url.isEmpty()) {
        co_return;
    }
    // QPointer turns null when the page is destroyed, which is how the code after the await can
    // tell. The router is copied because router_ goes with the page.
    const QPointer<SettingsScreenModel> self(this);
    const std::shared_ptr<AppRouter> router = router_;
    // The new address applies even when the page has gone meanwhile. Another
    // server signs out: its login screen comes next.
    const bool signedOut = co_await changeServerUrl(container_, url);
    if (!self) {
        co_return;
    }
    if (signedOut) {
        router->goNamed(QStringLiteral("login"));
        co_return;
    }
    // Reached only when the session was kept; after a sign-out the login screen takes the place of
    // this message.
    postSnack(container_, serverSavedMessage(), kServerSavedSnackMs);
}

QCoro::Task<> SettingsScreenModel::logout() {
    const QPointer<SettingsScreenModel> self(this);
    const std::shared_ptr<AppRouter> router = router_;
    // Dropping the token rebuilds the app's router, which retires this page:
    // from here on only locals are safe until `self` says otherwise.
    const bool signedOut = co_await signOut(container_);
    // When the page has gone, or signOut() reports false, no navigation is made from here.
    if (!signedOut || !self) {
        co_return;
    }
    router->goNamed(QStringLiteral("login"));
}

QCoro::Task<> SettingsScreenModel::checkUpdate() {
    const QPointer<SettingsScreenModel> self(this);
    checking_ = true;
    // Only the old error is cleared; lastResult_ stays, so the previous answer remains visible
    // during the check.
    checkError_.reset();
    Q_EMIT updateChanged();
    const UpdateActions actions = container_.read(updateActionsProvider);
    // Kept in a local because the handlers below can run after the page has gone; it moves to
    // checkError_ once `self` has been checked.
    std::optional<QString> error;
    try {
        std::optional<UpdateInfo> answer = co_await actions.checkForUpdate();
        // Checked inside the try as well, since the next statement writes to a member.
        if (!self) {
            co_return;
        }
        lastResult_ = std::move(answer);
    } catch (const UpdateCheckException& failure) {
        // This exception's own message is shown to the user; any other failure shows the fixed
        // text from checkFailedMessage().
        error = failure.message();
    } catch (const std::exception& failure) {
        qCDebug(settingsScreenLog) << "update check failed:" << failure.what();
        error = checkFailedMessage();
    } catch (...) {
        error = checkFailedMessage();
    }
    if (!self) {
        co_return;
    }
    // A failure leaves the previous answer on screen.
    checkError_ = std::move(error);
    // Both fields are final before the single updateChanged, so the view reads them in step.
    checking_ = false;
    Q_EMIT updateChanged();
}

QCoro::Task<> SettingsScreenModel::downloadUpdate() {
    if (!canDownload()) {
        co_return;
    }
    const QPointer<SettingsScreenModel> self(this);
    // Everything the later steps need is copied first: while the dialog is open, another check may
    // replace lastResult_, or the page may go.
    const UpdateInfo info = *lastResult_;
    const UpdateActions actions = container_.read(updateActionsProvider);
    const std::shared_ptr<UrlLauncher> launcher = container_.read(urlLauncherProvider);
    const std::shared_ptr<Clock> clock = container_.read(clockProvider);
    std::optional<QString> file;
    try {
        file = co_await actions.showUpdateDownloadDialog(info);
    } catch (const std::exception& failure) {
        // The dialog shows its own failures; anything else ends here.
        qCWarning(settingsScreenLog) << "update download failed:" << failure.what();
        co_return;
    }
    // Without a file there is nothing to open, and a file that arrives after the page has gone is
    // not opened either.
    if (!file || !self) {
        co_return;
    }
    // Whether the system opened it is not ours to report.
    co_await handOverVerifiedUpdate(launcher, clock, *file);
}

void SettingsScreenModel::selectThemeMode(const QString& mode) {
    // themeMode_ is not set here: the new mode comes back through the themeModeProvider watcher,
    // which updates it and emits themeModeChanged.
    saveThemeMode(container_.read(themeModeProvider.notifier()).setMode(themeModeFromName(mode)));
}

void SettingsScreenModel::openFavourites() {
    go(QString::fromLatin1(routes::kLibrary));
}

void SettingsScreenModel::openRift() {
    go(QString::fromLatin1(routes::kRift));
}

void SettingsScreenModel::signIn() {
    // Navigating may replace this page, which destroys this object.
    const std::shared_ptr<AppRouter> router = router_;
    router->goNamed(QStringLiteral("login"));
}

void SettingsScreenModel::go(const QString& path) {
    // As in signIn(), the local copy keeps the router alive until its call returns, even if
    // router_ is destroyed with the page.
    const std::shared_ptr<AppRouter> router = router_;
    router->go(path);
}

void SettingsScreenModel::openShortcuts() {
    showShortcutsDialog(container_);
}

}  // namespace vorelune
