#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <exception>
#include <functional>
#include <optional>

#include "core/update/update_info.h"
#include "core/utils/package_info.h"

namespace vorelune {

// A failed exchange with the update store, with the French text to show.
class UpdateCheckException : public std::exception {
public:
    UpdateCheckException(QString message, std::optional<QString> code)
        : message_(std::move(message)), code_(std::move(code)), what_(message_.toUtf8()) {}

    const QString& message() const { return message_; }
    // The store's error code, "invalid_response", or none.
    const std::optional<QString>& code() const { return code_; }
    const char* what() const noexcept override { return what_.constData(); }

private:
    QString message_;
    std::optional<QString> code_;
    QByteArray what_;
};

// A downloaded update that is missing or does not match what the store
// announced, with the French text to show.
class UpdateVerificationException : public std::exception {
public:
    explicit UpdateVerificationException(QString message)
        : message_(std::move(message)), what_(message_.toUtf8()) {}

    const QString& message() const { return message_; }
    const char* what() const noexcept override { return what_.constData(); }

private:
    QString message_;
    QByteArray what_;
};

}  // namespace vorelune
