#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <optional>
#include <stdexcept>

namespace vorelune {

// The credential store failed or is not there. The message never carries a
// secret.
class KeychainError : public std::runtime_error {
public:
    explicit KeychainError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The operating system's credential store, reduced to what the preferences
// need: one text secret per key.
class Keychain {
public:
    virtual ~Keychain() = default;

    // None when no entry exists; KeychainError when the store cannot answer.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Removing a missing entry succeeds.
    virtual QCoro::Task<> remove(QString key) = 0;
};

}  // namespace vorelune
