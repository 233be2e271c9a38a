#pragma once

#include <QString>

namespace vorelune {

// What a token refresh came to.
enum class AuthRefreshResult {
    // A new access token was obtained and stored.
    refreshed,
    // Nothing to do: the stored token is valid for more than the refresh margin.
    stillValid,
    // The session cannot be refreshed (no refresh token, refused by the
    // server, or an answer without a usable access token): sign in again.
    invalid,
    // The attempt failed for another reason; the stored session is unchanged.
    unavailable,
};

inline QString toString(AuthRefreshResult result) {
    switch (result) {
        case AuthRefreshResult::refreshed:
            return QStringLiteral("refreshed");
        case AuthRefreshResult::stillValid:
            return QStringLiteral("stillValid");
        case AuthRefreshResult::invalid:
            return QStringLiteral("invalid");
        case AuthRefreshResult::unavailable:
            break;
    }
    return QStringLiteral("unavailable");
}

}  // namespace vorelune
