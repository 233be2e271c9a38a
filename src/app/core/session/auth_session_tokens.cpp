/*
 * Turns a token answer into a value object. Only a missing or blank access token rejects the
 * answer; an unusable lifetime falls back to the default, and an empty refresh token counts as
 * absent.
 */
#include "core/session/auth_session_tokens.h"

#include <QRegularExpression>

namespace vorelune {

namespace {

// A decimal integer written as text ("3600", "+60", " 42 "); none otherwise,
// and none when it does not fit.
std::optional<qint64> parseDecimal(const QString& text) {
    // The whole text must be digits with an optional sign, so "3600.5" and "60s" are rejected.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = text.trimmed();
    if (!decimal.match(trimmed).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok, 10);
    // ok is false on overflow: 9223372036854775808 passes the pattern but is one above the qint64
    // maximum.
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

qint64 expiresInOf(const Json& json) {
    const Json* value = json::member(json, "expires_in");
    if (value == nullptr) {
        return AuthSessionTokens::kDefaultExpiresIn;
    }
    std::optional<qint64> seconds = json::truncatedInteger(value);
    if (!seconds) {
        seconds = parseDecimal(json::textForm(value));
    }
    // Zero and negative lifetimes also become the default, so "-5" parses but is not used.
    return seconds && *seconds >= 1 ? *seconds : AuthSessionTokens::kDefaultExpiresIn;
}

}  // namespace

AuthSessionTokens::AuthSessionTokens(QString accessToken, std::optional<QString> refreshToken,
                                     qint64 expiresIn)
    : accessToken_(std::move(accessToken)),
      refreshToken_(std::move(refreshToken)),
      expiresIn_(expiresIn < 1 ? kDefaultExpiresIn : expiresIn) {}

std::optional<AuthSessionTokens> AuthSessionTokens::fromJson(const Json& json) {
    if (!json.is_object()) {
        return std::nullopt;
    }
    std::optional<QString> accessToken = json::optionalText(json::member(json, "access_token"));
    // Trimming serves this test only; the token itself is kept with the whitespace it came with.
    if (!accessToken || accessToken->trimmed().isEmpty()) {
        return std::nullopt;
    }
    std::optional<QString> refreshToken = json::optionalText(json::member(json, "refresh_token"));
    // AuthRefreshService keeps its current refresh token when this is absent, so an empty string
    // must not pass as a new one.
    if (refreshToken && refreshToken->isEmpty()) {
        refreshToken.reset();
    }
    return AuthSessionTokens(std::move(*accessToken), std::move(refreshToken), expiresInOf(json));
}

}  // namespace vorelune
