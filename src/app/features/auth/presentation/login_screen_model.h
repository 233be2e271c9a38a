#pragma once

#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "core/di/container.h"
#include "core/di/provider_watcher.h"
#include "features/auth/providers/sso_provider.h"

namespace vorelune {

class AppRouter;

// The page of "/login": starts the browser sign-in, shows its progress and
// error, and lets the user change the server address first. Goes back to the
// splash screen once signed in, or on "Retour". Its view is LoginScreen.qml.
class LoginScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the router view")
    Q_PROPERTY(QString serverText READ serverText WRITE setServerText NOTIFY serverTextChanged)
    Q_PROPERTY(bool changeServer READ changeServer WRITE setChangeServer NOTIFY changeServerChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString serverLabel READ serverLabel NOTIFY changed)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(QString changeServerLabel READ changeServerLabel CONSTANT)
    Q_PROPERTY(QString serverFieldLabel READ serverFieldLabel CONSTANT)
    Q_PROPERTY(QString serverFieldHint READ serverFieldHint CONSTANT)
    Q_PROPERTY(QString backLabel READ backLabel CONSTANT)

public:
    LoginScreenModel(di::Container& container, std::shared_ptr<AppRouter> router,
                     QObject* parent = nullptr);
    ~LoginScreenModel() override;

    // The server field: the stored address exactly as stored (or the
    // default server's) until the user edits it.
    QString serverText() const { return serverText_; }
    void setServerText(const QString& text);
    bool changeServer() const { return changeServer_; }
    void setChangeServer(bool change);

    // A sign-in is connecting or waiting for the browser.
    bool busy() const { return sso_.busy(); }
    QString buttonText() const;
    // Empty when there is none.
    QString error() const { return sso_.error.value_or(QString()); }
    // "Serveur : " and the stored address as shown.
    QString serverLabel() const;

    QString title() const { return QStringLiteral("Connexion"); }
    QString subtitle() const {
        return QStringLiteral("Connecte-toi avec ton compte Tavik pour activer les API Vorelune.");
    }
    QString changeServerLabel() const { return QStringLiteral("Changer de serveur"); }
    QString serverFieldLabel() const { return QStringLiteral("URL du serveur"); }
    QString serverFieldHint() const;
    QString backLabel() const { return QStringLiteral("Retour"); }

    static inline const QString kSignInLabel = QStringLiteral("Connexion avec Tavik");
    static inline const QString kWaitingLabel = QStringLiteral("En attente du navigateur…");

    // The main button: saves a changed server address, then starts the
    // sign-in. The task ends once the sign-in has been started.
    Q_INVOKABLE void startSso();
    QCoro::Task<> _startSso();
    // "Retour": stops any sign-in and goes back to the splash screen.
    Q_INVOKABLE void back();

    // Stores the field's address when the box is ticked and it differs from
    // the stored one, and rebuilds the shared client for it.
    QCoro::Task<> _saveServerIfChanged();
    // The trimmed address, or the default server's host name when blank.
    static QString _displayUrl(const QString& url);

Q_SIGNALS:
    void changed();
    void serverTextChanged();
    void changeServerChanged();

private:
    void onSso(const SsoState& next);
    // False once the router this page belongs to has been replaced (a
    // sign-in or a change of the login flag rebuilds it at "/").
    bool stillRouted();
    void goSplash();

    di::Container& container_;
    std::shared_ptr<AppRouter> router_;
    di::ProviderWatcher watcher_;
    // Reset first thing in the destructor; coroutines check it after every
    // suspension.
    std::shared_ptr<int> shown_ = std::make_shared<int>(0);
    SsoState sso_;
    bool seenSso_ = false;  // the first value arrived
    QString serverText_;
    bool changeServer_ = false;
};

}  // namespace vorelune
