#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

#include "core/models/json_read.h"

namespace vorelune {

// The tokens of a session as the server hands them out (refresh answer, SSO
// status). An immutable value.
class AuthSessionTokens {
public:
    // Lifetime assumed when the server gives none or an unusable one.
    static constexpr qint64 kDefaultExpiresIn = 900;

    AuthSessionTokens(QString accessToken, std::optional<QString> refreshToken, qint64 expiresIn);

    // None unless `json` is an object whose "access_token" is a text that is
    // not blank. "refresh_token" is kept when it is a non-empty text;
    // "expires_in" (seconds) may be a number or a decimal text, and anything
    // missing, unreadable or below 1 gives kDefaultExpiresIn.
    static std::optional<AuthSessionTokens> fromJson(const Json& json);

    // As sent by the server (not trimmed).
    const QString& accessToken() const noexcept { return accessToken_; }
    const std::optional<QString>& refreshToken() const noexcept { return refreshToken_; }
    // Seconds, at least 1.
    qint64 expiresIn() const noexcept { return expiresIn_; }

    friend bool operator==(const AuthSessionTokens&, const AuthSessionTokens&) = default;

private:
    QString accessToken_;
    std::optional<QString> refreshToken_;
    qint64 expiresIn_;
};

}  // namespace vorelune
