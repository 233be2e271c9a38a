#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/settings/preferences_store.h"
#include "core/utils/clock.h"
#include "platform/keychain.h"

namespace vorelune {

// Preferences kept in one JSON object in an owner-only file that is replaced
// atomically on every save. Texts are JSON strings, integers JSON numbers.
//
// The secret keys (the session tokens) live in the credential store instead
// when one answers while the store opens; otherwise they stay in the file.
// A token found in the file while the credential store answers is moved
// there and dropped from the file.
class JsonFilePreferencesStore final : public PreferencesStore {
public:
    struct Options {
        // Full path of the file; empty for the user's configuration folder.
        QString path;
        // Credential store for the secret keys; none keeps them in the file.
        std::shared_ptr<Keychain> keychain;
        QStringList secretKeys{QStringLiteral("auth_token"), QStringLiteral("refresh_token")};
        // How long opening waits for the credential store before doing
        // without it: a silent D-Bus must not hold up start-up.
        std::chrono::milliseconds keychainTimeout{3000};
    };

    // $XDG_CONFIG_HOME (else ~/.config) /vorelune/preferences.json.
    static QString defaultPath();

    // Loads everything into memory. Never fails: a file that cannot be read
    // or parsed is renamed to "<file>.corrupt-<ms>" and the store starts
    // empty. `clock` must outlive the store.
    static QCoro::Task<std::unique_ptr<JsonFilePreferencesStore>> open(Clock* clock,
                                                                       Options options);
    static QCoro::Task<std::unique_ptr<JsonFilePreferencesStore>> open(Clock* clock);

    // Writes what has not been saved yet. Writes still waiting then never
    // complete: the store lives for the whole run, so only tests get here.
    ~JsonFilePreferencesStore() override;
    JsonFilePreferencesStore(const JsonFilePreferencesStore&) = delete;
    JsonFilePreferencesStore& operator=(const JsonFilePreferencesStore&) = delete;

    bool contains(const QString& key) const override;
    std::optional<QString> getString(const QString& key) const override;
    std::optional<qint64> getInt(const QString& key) const override;
    QCoro::Task<> setString(QString key, QString value) override;
    QCoro::Task<> setInt(QString key, qint64 value) override;
    QCoro::Task<> remove(QString key) override;

    const QString& path() const { return path_; }
    // Whether the secret keys went to the credential store at open.
    bool usesKeychain() const { return keychainActive_; }
    // Where an unreadable file was put at open.
    const std::optional<QString>& setAsidePath() const { return setAsidePath_; }
    // Number of times the file was written: writes made in the same turn of
    // the event loop share one save.
    int savesWritten() const { return savesWritten_; }

private:
    struct Completion;

    JsonFilePreferencesStore(Clock* clock, QString path, bool ownFolder,
                             std::shared_ptr<Keychain> keychain, QStringList secretKeys);

    void load();
    void setAside();
    void adoptKeychain(std::map<QString, std::optional<QString>> stored);
    bool inKeychain(const QString& key) const;
    const nlohmann::ordered_json* find(const QString& key) const;

    std::shared_ptr<Completion> scheduleSave();
    void save();
    void writeFile();
    QCoro::Task<> persistSecret(QString key, std::optional<QString> value);

    Clock* clock_;
    QString path_;
    bool ownFolder_;
    std::shared_ptr<Keychain> keychain_;
    QStringList secretKeys_;
    bool keychainActive_ = false;

    nlohmann::ordered_json file_ = nlohmann::ordered_json::object();
    // The secret keys while they live in the credential store.
    std::map<QString, QString> secrets_;

    std::shared_ptr<Completion> pendingSave_;
    bool lastSaveFailed_ = false;
    int savesWritten_ = 0;
    // Keychain writes run one after the other so that the last one wins.
    std::shared_ptr<Completion> keychainTail_;
    std::optional<QString> setAsidePath_;

    // Expires with the store: coroutines still running check it after each wait.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Receives the queued save; a store that is gone gets none.
    QObject context_;
};

}  // namespace vorelune
