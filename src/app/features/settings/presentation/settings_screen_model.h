#pragma once

#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <QVariantList>
#include <memory>
#include <optional>

#include "core/di/container.h"
#include "core/di/provider_watcher.h"
#include "core/navigation/screen_registry.h"
#include "core/settings/theme_mode.h"
#include "core/update/update_info.h"

namespace vorelune {

class AppRouter;

// The page of "/settings" ("Profil"): shortcuts, the theme mode, the server
// address, the update check, the program's version and signing in or out.
// Its view is SettingsScreen.qml.
class SettingsScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the router view")

    Q_PROPERTY(QString serverText READ serverText WRITE setServerText NOTIFY serverTextChanged)
    Q_PROPERTY(QString defaultServerUrl READ defaultServerUrl CONSTANT)
    Q_PROPERTY(QVariantList themeChoices READ themeChoices CONSTANT)
    Q_PROPERTY(QString selectedThemeMode READ selectedThemeMode NOTIFY themeModeChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY signedInChanged)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)

    Q_PROPERTY(bool checking READ checking NOTIFY updateChanged)
    Q_PROPERTY(QString checkLabel READ checkLabel NOTIFY updateChanged)
    Q_PROPERTY(QString checkError READ checkError NOTIFY updateChanged)
    Q_PROPERTY(bool hasUpdateResult READ hasUpdateResult NOTIFY updateChanged)
    Q_PROPERTY(QString updateStatus READ updateStatus NOTIFY updateChanged)
    Q_PROPERTY(QString updateVersion READ updateVersion NOTIFY updateChanged)
    Q_PROPERTY(QString updateNotes READ updateNotes NOTIFY updateChanged)
    Q_PROPERTY(bool canDownload READ canDownload NOTIFY updateChanged)

    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString headerTitle READ headerTitle CONSTANT)
    Q_PROPERTY(QString headerSubtitle READ headerSubtitle CONSTANT)
    Q_PROPERTY(QString favouritesLabel READ favouritesLabel CONSTANT)
    Q_PROPERTY(QString riftLabel READ riftLabel CONSTANT)
    Q_PROPERTY(QString appearanceTitle READ appearanceTitle CONSTANT)
    Q_PROPERTY(QString shortcutsLabel READ shortcutsLabel CONSTANT)
    Q_PROPERTY(QString serverTitle READ serverTitle CONSTANT)
    Q_PROPERTY(QString serverFieldLabel READ serverFieldLabel CONSTANT)
    Q_PROPERTY(QString saveLabel READ saveLabel CONSTANT)
    Q_PROPERTY(QString updatesTitle READ updatesTitle CONSTANT)
    Q_PROPERTY(QString downloadLabel READ downloadLabel CONSTANT)
    Q_PROPERTY(QString accountTitle READ accountTitle CONSTANT)
    Q_PROPERTY(QString appName READ appName CONSTANT)
    Q_PROPERTY(QString logoutLabel READ logoutLabel CONSTANT)
    Q_PROPERTY(QString signInLabel READ signInLabel CONSTANT)

public:
    explicit SettingsScreenModel(const PageContext& context, QObject* parent = nullptr);
    ~SettingsScreenModel() override;

    QString serverText() const { return serverText_; }
    void setServerText(const QString& text);
    static QString defaultServerUrl();

    ThemeMode themeMode() const { return themeMode_; }
    // The three chips, in order: {mode, label, icon} each.
    static QVariantList themeChoices();
    // The mode of the chip shown selected: "light", "dark" or "system".
    QString selectedThemeMode() const { return themeModeName(themeMode_); }
    bool signedIn() const { return signedIn_; }
    QString versionText() const { return versionText_; }

    bool checking() const { return checking_; }
    QString checkLabel() const;
    QString checkError() const { return checkError_.value_or(QString()); }
    bool hasUpdateResult() const { return lastResult_.has_value(); }
    const std::optional<UpdateInfo>& lastResult() const { return lastResult_; }
    QString updateStatus() const;
    // "Dernière version : …", or empty when the answer carries no version.
    QString updateVersion() const;
    QString updateNotes() const;
    bool canDownload() const;

    static QString title() { return QStringLiteral("Profil"); }
    static QString headerTitle() { return QStringLiteral("Mon espace"); }
    static QString headerSubtitle() {
        return QStringLiteral("Préférences et bibliothèque Vorelune");
    }
    static QString favouritesLabel() { return QStringLiteral("Favoris"); }
    static QString riftLabel() { return QStringLiteral("Rift"); }
    static QString appearanceTitle() { return QStringLiteral("Apparence"); }
    static QString shortcutsLabel() { return QStringLiteral("Raccourcis clavier"); }
    static QString serverTitle() { return QStringLiteral("Serveur Pellam"); }
    static QString serverFieldLabel() { return QStringLiteral("URL du serveur"); }
    static QString saveLabel() { return QStringLiteral("Enregistrer"); }
    static QString updatesTitle() { return QStringLiteral("Mises à jour"); }
    static QString downloadLabel() { return QStringLiteral("Télécharger"); }
    static QString accountTitle() { return QStringLiteral("Compte"); }
    static QString appName() { return QStringLiteral("Vorelune"); }
    static QString logoutLabel() { return QStringLiteral("Se déconnecter"); }
    static QString signInLabel() { return QStringLiteral("Se connecter"); }
    static QString serverSavedMessage() { return QStringLiteral("Serveur Pellam mis à jour."); }
    static QString checkFailedMessage() {
        return QStringLiteral("Impossible de vérifier les mises à jour.");
    }
    static constexpr int kServerSavedSnackMs = 4000;

    // "Enregistrer": stores the trimmed field text (even when unchanged) and
    // rebuilds the shared client; a blank field does nothing. An address on
    // another origin than the session's signs out and goes to the login screen.
    Q_INVOKABLE void _saveServerUrl();
    // "Se déconnecter": forgets the session and goes to the login screen.
    Q_INVOKABLE void _logout();
    Q_INVOKABLE void _checkUpdate();
    // "Télécharger": the download dialog, then the verified file opened by
    // the system.
    Q_INVOKABLE void download();
    // `mode` is one of the chips' modes ("light", "dark", "system").
    Q_INVOKABLE void selectThemeMode(const QString& mode);
    Q_INVOKABLE void openFavourites();
    Q_INVOKABLE void openRift();
    // The "Raccourcis clavier" dialog.
    Q_INVOKABLE void openShortcuts();
    Q_INVOKABLE void signIn();

    // The coroutines behind the operations above, for callers that wait.
    QCoro::Task<> saveServerUrl();
    QCoro::Task<> logout();
    QCoro::Task<> checkUpdate();
    QCoro::Task<> downloadUpdate();

Q_SIGNALS:
    void serverTextChanged();
    void themeModeChanged();
    void signedInChanged();
    void updateChanged();

private:
    void go(const QString& path);

    di::Container& container_;
    std::shared_ptr<AppRouter> router_;
    di::ProviderWatcher watcher_;

    QString serverText_;
    ThemeMode themeMode_ = ThemeMode::dark;
    bool signedIn_ = false;
    QString versionText_;

    bool checking_ = false;
    std::optional<QString> checkError_;
    std::optional<UpdateInfo> lastResult_;
};

}  // namespace vorelune
