#pragma once

#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "core/di/container.h"
#include "core/di/provider_watcher.h"
#include "core/update/update_info.h"

namespace vorelune {

class AppRouter;

// Wakes an update check waiting on the dialog. A waiter on a signal is resumed
// through the sender's event queue, so the sender must outlive the screen: the
// waiting check holds it.
class UpdateDialogGate : public QObject {
    Q_OBJECT

Q_SIGNALS:
    void closed();
};

// The page of "/": waits for the bootstrap document, then brings the palette
// up to date, offers an available update and goes to "/home"; shows why when
// the document could not be fetched. Its view is SplashScreen.qml.
class SplashScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the router view")
    Q_PROPERTY(Status status READ status NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(bool offerOffline READ offerOffline NOTIFY changed)
    Q_PROPERTY(bool offerSignIn READ offerSignIn NOTIFY changed)
    Q_PROPERTY(bool updateDialogOpen READ updateDialogOpen NOTIFY updateDialogChanged)
    Q_PROPERTY(QString updateText READ updateText NOTIFY updateDialogChanged)
    Q_PROPERTY(QString updateNotes READ updateNotes NOTIFY updateDialogChanged)
    Q_PROPERTY(QString offlineLabel READ offlineLabel CONSTANT)
    Q_PROPERTY(QString signInLabel READ signInLabel CONSTANT)
    Q_PROPERTY(QString updateTitle READ updateTitle CONSTANT)
    Q_PROPERTY(QString laterLabel READ laterLabel CONSTANT)
    Q_PROPERTY(QString updateLabel READ updateLabel CONSTANT)

public:
    enum class Status { Loading, Error, Data };
    Q_ENUM(Status)

    SplashScreenModel(di::Container& container, std::shared_ptr<AppRouter> router,
                      QObject* parent = nullptr);
    ~SplashScreenModel() override;

    Status status() const { return status_; }
    QString errorMessage() const { return errorMessage_; }
    bool offerOffline() const { return offerOffline_; }
    bool offerSignIn() const { return offerSignIn_; }
    bool updateDialogOpen() const { return update_.has_value(); }
    QString updateText() const;
    QString updateNotes() const;

    QString offlineLabel() const { return QStringLiteral("Continuer hors ligne"); }
    QString signInLabel() const { return QStringLiteral("Se connecter"); }
    QString updateTitle() const { return QStringLiteral("Mise à jour disponible"); }
    QString laterLabel() const { return QStringLiteral("Plus tard"); }
    QString updateLabel() const { return QStringLiteral("Mettre à jour"); }

    bool started() const { return started_; }
    bool navigated() const { return navigated_; }

    // Fetches the bootstrap document again; the error stays shown meanwhile.
    Q_INVOKABLE void retry();
    Q_INVOKABLE void continueOffline();
    Q_INVOKABLE void signIn();
    // "Plus tard", or the dialog dismissed by a tap outside it.
    Q_INVOKABLE void dismissUpdate();
    // "Mettre à jour": closes the dialog and starts the download.
    Q_INVOKABLE void acceptUpdate();

Q_SIGNALS:
    void changed();
    void updateDialogChanged();

private:
    void schedulePostFrameTask();
    QCoro::Task<> postFrameTask();
    QCoro::Task<> checkForUpdate();
    QCoro::Task<> downloadAndInstall(UpdateInfo info);
    void closeUpdateDialog();
    void go(const QString& path);

    di::Container& container_;
    std::shared_ptr<AppRouter> router_;
    di::ProviderWatcher watcher_;
    // Reset first thing in the destructor: coroutines check it after every
    // suspension ("is the screen still shown?").
    std::shared_ptr<int> shown_ = std::make_shared<int>(0);
    std::shared_ptr<UpdateDialogGate> dialogGate_ = std::make_shared<UpdateDialogGate>();

    Status status_ = Status::Loading;
    QString errorMessage_;
    bool offerOffline_ = false;
    bool offerSignIn_ = false;
    std::optional<UpdateInfo> update_;
    bool started_ = false;
    bool navigated_ = false;
};

}  // namespace vorelune
