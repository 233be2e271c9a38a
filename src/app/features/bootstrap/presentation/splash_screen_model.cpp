/*
 * Drives the start-up page: it follows the bootstrap provider and turns each value into a loading,
 * error or data status. Data queues a task that synchronises the theme, checks for an update,
 * waits for the update dialog if there is one, and then navigates to "/home". Navigation destroys
 * the model, so its coroutines hold a weak reference to shown_ and test it after a suspension
 * before they touch members. The dialog and the waiting check meet at dialogGate_, whose closed
 * signal lets the start-up go on.
 */
#include "features/bootstrap/presentation/splash_screen_model.h"

#include <qcoro/qcorosignal.h>

#include <QLoggingCategory>
#include <QUrl>

#include "core/api/api_exception.h"
#include "core/navigation/app_router.h"
#include "core/theme/theme_provider.h"
#include "core/update/update_checker.h"
#include "core/utils/clock_provider.h"
#include "core/utils/url_launcher.h"
#include "features/bootstrap/providers/bootstrap_provider.h"
#include "shared/views/snack_host.h"
#include "shared/views/update_actions.h"

namespace vorelune {

namespace {

Q_LOGGING_CATEGORY(splashLog, "vorelune.splash", QtWarningMsg)

using Shown = std::weak_ptr<int>;

bool gone(const Shown& shown) {
    return shown.expired();
}

}  // namespace

SplashScreenModel::SplashScreenModel(di::Container& container, std::shared_ptr<AppRouter> router,
                                     QObject* parent)
    : QObject(parent), container_(container), router_(std::move(router)), watcher_(container) {
    watcher_.watch(bootstrapProvider, [this](const di::AsyncValue<BootstrapConfig>& value) {
        // A refresh after "Réessayer" keeps the previous error on screen
        // until the new result is there.
        if (value.isError() || (value.isLoading() && value.hasError() && !value.hasValue())) {
            const std::exception_ptr error = value.error();
            const auto resolved = resolveApiException(error);
            status_ = Status::Error;
            errorMessage_ = userMessage(error);
            // The kind of failure decides the ways out: a network error or timeout offers going on
            // offline, a refused authorisation offers signing in.
            offerOffline_ = dynamic_cast<const NetworkException*>(resolved.get()) ||
                            dynamic_cast<const NetworkTimeoutException*>(resolved.get());
            offerSignIn_ = dynamic_cast<const UnauthorizedException*>(resolved.get()) != nullptr;
        } else if (value.isData()) {
            status_ = Status::Data;
            schedulePostFrameTask();
        } else {
            status_ = Status::Loading;
        }
        Q_EMIT changed();
    });
    // The palette controller lives for the whole run; watching it here keeps
    // it built while this screen waits on its synchronisation.
    watcher_.watch(themeControllerProvider);
}

SplashScreenModel::~SplashScreenModel() {
    // Expired before the signal below, so that a coroutine it wakes finds the page gone and does
    // not navigate.
    shown_.reset();
    // Wakes a check waiting on the update dialog so that it can end.
    Q_EMIT dialogGate_->closed();
}

QString SplashScreenModel::updateText() const {
    // Version "1.4" gives "Une nouvelle version (1.4) est disponible."; without a version the
    // brackets are left out.
    if (update_ && update_->version) {
        return QStringLiteral("Une nouvelle version (") + *update_->version +
               QStringLiteral(") est disponible.");
    }
    return QStringLiteral("Une nouvelle version est disponible.");
}

QString SplashScreenModel::updateNotes() const {
    return update_ && update_->releaseNotes ? *update_->releaseNotes : QString();
}

void SplashScreenModel::retry() {
    // The fresh load comes back through the bootstrap watcher, which sets the new status.
    container_.invalidate(bootstrapProvider);
}

void SplashScreenModel::continueOffline() {
    go(QStringLiteral("/home"));
}

void SplashScreenModel::signIn() {
    go(QStringLiteral("/login"));
}

void SplashScreenModel::go(const QString& path) {
    // Navigating replaces this page, which destroys this object: nothing of
    // it may be touched afterwards.
    const auto router = router_;
    router->go(path);
}

void SplashScreenModel::schedulePostFrameTask() {
    // After the frame that shows the data state (an empty page).
    QMetaObject::invokeMethod(
        this, [this] { postFrameTask(); }, Qt::QueuedConnection);
}

QCoro::Task<> SplashScreenModel::postFrameTask() {
    // Lives in the coroutine's own frame, so it can still be tested once this object is destroyed.
    const Shown shown = shown_;
    if (navigated_) {
        co_return;
    }
    if (!started_) {
        // Set before the first suspension, so the synchronisation and update check run at most
        // once per page, even when data arrives again.
        started_ = true;
        co_await container_.read(themeControllerProvider.notifier()).syncFromApi();
        if (gone(shown)) {
            co_return;
        }
        co_await checkForUpdate();
        if (gone(shown)) {
            co_return;
        }
    }
    // Must come before go(), after which no member may be written.
    navigated_ = true;
    go(QStringLiteral("/home"));
}

QCoro::Task<> SplashScreenModel::checkForUpdate() {
    const Shown shown = shown_;
    try {
        const UpdateActions actions = container_.read(updateActionsProvider);
        const std::optional<UpdateInfo> info = co_await actions.checkForUpdate();
        if (gone(shown) || !info || !info->available) {
            co_return;
        }
        update_ = *info;
        Q_EMIT updateDialogChanged();
        // A local copy of the pointer keeps the gate alive while the coroutine waits on it, even
        // if the page is destroyed meanwhile.
        const std::shared_ptr<UpdateDialogGate> gate = dialogGate_;
        co_await qCoro(gate.get(), &UpdateDialogGate::closed);
    } catch (const std::exception& error) {
        // The check never holds the user back.
        qCDebug(splashLog) << "update check failed:" << error.what();
    }
}

void SplashScreenModel::dismissUpdate() {
    closeUpdateDialog();
}

void SplashScreenModel::acceptUpdate() {
    if (!update_) {
        return;
    }
    // Copied first, since closing the dialog clears update_.
    const UpdateInfo info = *update_;
    closeUpdateDialog();
    downloadAndInstall(info);
}

void SplashScreenModel::closeUpdateDialog() {
    if (!update_) {
        return;
    }
    // Cleared before the signals, so listeners already see no update and a second close returns at
    // the check above.
    update_.reset();
    Q_EMIT updateDialogChanged();
    Q_EMIT dialogGate_->closed();
}

QCoro::Task<> SplashScreenModel::downloadAndInstall(UpdateInfo info) {
    // Runs on after the splash has moved on to "/home": the downloaded file
    // is opened even once this screen is gone.
    const Shown shown = shown_;
    // Everything needed from the container is read before the first suspension, because container_
    // is out of reach once the page is gone.
    const UpdateActions actions = container_.read(updateActionsProvider);
    const auto launcher = container_.read(urlLauncherProvider);
    const auto clock = container_.read(clockProvider);
    std::optional<QString> file;
    try {
        file = co_await actions.showUpdateDownloadDialog(std::move(info));
    } catch (const std::exception& error) {
        qCWarning(splashLog) << "update download failed:" << error.what();
    }
    // Empty when the download threw or gave no file; either way it ends here without a message to
    // the user.
    if (!file) {
        co_return;
    }
    const bool opened = co_await handOverVerifiedUpdate(launcher, clock, *file);
    if (opened) {
        co_return;
    }
    const QString message = QStringLiteral("Mise à jour vérifiée (SHA-256 OK). Fichier : ") + *file;
    // The snack needs this page's container, so without the page the file's location goes to the
    // log instead.
    if (gone(shown)) {
        qCWarning(splashLog).noquote() << message;
        co_return;
    }
    postSnack(container_, message);
}

}  // namespace vorelune
