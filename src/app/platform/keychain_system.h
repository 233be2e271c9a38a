#pragma once

#include "platform/keychain.h"

namespace vorelune {

// The real credential store through QtKeychain (Keychain Services on macOS,
// the Secret Service or KWallet over D-Bus on Linux). Never falls back to
// QtKeychain's own clear-text storage: when no backend answers, every call
// fails and the preferences keep the secrets in their owner-only file.
class SystemKeychain final : public Keychain {
public:
    explicit SystemKeychain(QString service = QStringLiteral("Vorelune"));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString service_;
};

}  // namespace vorelune
