/*
 * Maps typed settings onto keys of the preferences store, adding defaults and limits where a value
 * may be absent or out of range. The session spans four keys, and the order of their writes
 * matters because readers see each write at once: the origin is written before the tokens and
 * removed after them. tokenOrigin() and authTokenFor() depend on that order to tie a token to the
 * server that issued it.
 */
#include "core/settings/settings_repository.h"

#include <QLoggingCategory>
#include <algorithm>
#include <limits>

#include "core/build_config.h"
#include "core/utils/base_url.h"
#include "core/utils/url_origin.h"

Q_LOGGING_CATEGORY(lcSettings, "vorelune.settings", QtInfoMsg)

namespace vorelune {

namespace {

const QString kServerUrl = QStringLiteral("server_url");
const QString kAuthToken = QStringLiteral("auth_token");
const QString kRefreshToken = QStringLiteral("refresh_token");
const QString kTokenExpiresAt = QStringLiteral("token_expires_at");
const QString kTokenOrigin = QStringLiteral("token_origin");
const QString kThemeMode = QStringLiteral("theme_mode");
const QString kThemeJson = QStringLiteral("theme_json");
const QString kRiftSessionId = QStringLiteral("rift_session_id");
const QString kRiftDeviceId = QStringLiteral("rift_device_id");
const QString kCastLastDevice = QStringLiteral("cast_last_device");
const QString kPlayerVolume = QStringLiteral("player_volume");
constexpr int kDefaultPlayerVolume = 100;

constexpr qint64 kDefaultExpirySeconds = 900;

// The expiry comes from the server: an absurd value saturates instead of
// overflowing.
qint64 expiryInstantMs(qint64 nowMs, qint64 seconds) {
    // At 1,000,000 ms, a lifetime of 900 seconds gives an offset of 900,000 and the instant
    // 1,900,000. The caller passes at least 1 second, so an overflow can only be upwards and the
    // maximum is the right end to saturate at.
    qint64 offsetMs = 0;
    qint64 instant = 0;
    if (__builtin_mul_overflow(seconds, qint64{1000}, &offsetMs) ||
        __builtin_add_overflow(nowMs, offsetMs, &instant)) {
        return std::numeric_limits<qint64>::max();
    }
    return instant;
}

// Nobody awaits this task, so a failed write has to be caught and logged here. The write is taken
// by value so that the coroutine owns it while suspended.
QCoro::Task<> persistInBackground(QCoro::Task<> write) {
    try {
        co_await std::move(write);
    } catch (const std::exception& e) {
        qCWarning(lcSettings) << "saving the Rift device id failed:" << e.what();
    }
}

}  // namespace

SettingsRepository::SettingsRepository(PreferencesStore& store, Clock& clock)
    : store_(store), clock_(clock) {}

QString SettingsRepository::serverUrl() const {
    return store_.getString(kServerUrl).value_or(QString::fromUtf8(build::kDefaultServerUrl));
}

QUrl SettingsRepository::serverOrigin() const {
    return QUrl(originText(QUrl(_normalizeBaseUrl(serverUrl()), QUrl::TolerantMode)));
}

QCoro::Task<> SettingsRepository::setServerUrl(QString url) {
    // This must happen before the new address is stored, because serverOrigin() reads the address
    // from the store. Moving from server A to server B, the old tokens are bound to A; in the
    // reverse order they would be bound to B.
    if (!store_.contains(kTokenOrigin) &&
        (store_.contains(kAuthToken) || store_.contains(kRefreshToken))) {
        co_await store_.setString(kTokenOrigin, originText(serverOrigin()));
    }
    co_await store_.setString(kServerUrl, std::move(url));
}

std::optional<QString> SettingsRepository::authToken() const {
    return store_.getString(kAuthToken);
}

std::optional<QString> SettingsRepository::refreshToken() const {
    return store_.getString(kRefreshToken);
}

std::optional<QDateTime> SettingsRepository::tokenExpiresAt() const {
    const std::optional<qint64> ms = store_.getInt(kTokenExpiresAt);
    if (!ms) {
        return std::nullopt;
    }
    return QDateTime::fromMSecsSinceEpoch(*ms, Qt::LocalTime);
}

QUrl SettingsRepository::tokenOrigin() const {
    std::optional<QString> stored;
    try {
        stored = store_.getString(kTokenOrigin);
    } catch (const PreferenceTypeError&) {
        // Hand-edited into something else: bound to nothing, so the session
        // goes nowhere and ends at its next refresh.
        return {};
    }
    if (!stored) {
        return serverOrigin();
    }
    return QUrl(*stored);
}

std::optional<QString> SettingsRepository::authTokenFor(const QUrl& url) const {
    std::optional<QString> token = authToken();
    // The URL is compared with the issuer of the tokens, not with the configured server, so a
    // change of address alone does not alter which URLs match.
    if (!token || token->isEmpty() || !sameOrigin(tokenOrigin(), url)) {
        return std::nullopt;
    }
    return token;
}

QCoro::Task<> SettingsRepository::setAuthSession(QUrl origin, QString accessToken,
                                                 qint64 expiresInSeconds,
                                                 std::optional<QString> refreshToken) {
    // The instant is fixed before the first write.
    const qint64 seconds = expiresInSeconds < 1 ? kDefaultExpirySeconds : expiresInSeconds;
    const qint64 expiresAtMs = expiryInstantMs(clock_.nowMs(), seconds);

    // Readers see each write at once: the tokens of one server must never be
    // readable under the origin of another.
    if ((store_.contains(kAuthToken) || store_.contains(kRefreshToken)) &&
        !sameOrigin(tokenOrigin(), origin)) {
        // Without this step, writing origin B below would leave the token of server A readable
        // under B. Clearing first means readers see no token until that of B is stored.
        co_await clearAuthSession();
    }
    co_await store_.setString(kTokenOrigin, originText(origin));
    co_await store_.setString(kAuthToken, std::move(accessToken));
    if (refreshToken && !refreshToken->isEmpty()) {
        co_await store_.setString(kRefreshToken, std::move(*refreshToken));
    } else {
        // A leftover refresh token would come from the previous session and be paired with the new
        // access token.
        co_await store_.remove(kRefreshToken);
    }
    co_await store_.setInt(kTokenExpiresAt, expiresAtMs);
}

QCoro::Task<> SettingsRepository::clearAuthSession() {
    // A failed removal throws out of its co_await and skips the ones after it, so tokens that
    // remain still have their origin beside them.
    co_await store_.remove(kAuthToken);
    co_await store_.remove(kRefreshToken);
    co_await store_.remove(kTokenExpiresAt);
    // Last: the tokens keep their origin for as long as they can be read.
    co_await store_.remove(kTokenOrigin);
}

ThemeMode SettingsRepository::themeMode() const {
    // With nothing stored the result is dark, the fallback for unrecognised names.
    return themeModeFromName(store_.getString(kThemeMode).value_or(QString()));
}

QCoro::Task<> SettingsRepository::setThemeMode(ThemeMode mode) {
    return store_.setString(kThemeMode, themeModeName(mode));
}

std::optional<QString> SettingsRepository::themeJson() const {
    return store_.getString(kThemeJson);
}

QCoro::Task<> SettingsRepository::setThemeJson(QString json) {
    return store_.setString(kThemeJson, std::move(json));
}

std::optional<QString> SettingsRepository::riftSessionId() const {
    return store_.getString(kRiftSessionId);
}

QCoro::Task<> SettingsRepository::setRiftSessionId(std::optional<QString> id) {
    if (!id) {
        return store_.remove(kRiftSessionId);
    }
    return store_.setString(kRiftSessionId, std::move(*id));
}

QString SettingsRepository::getOrCreateRiftDeviceId() {
    const std::optional<QString> stored = store_.getString(kRiftDeviceId);
    // An empty id counts as absent and is replaced. At clock time 1000 the new id is
    // "device-1000".
    if (stored && !stored->isEmpty()) {
        return *stored;
    }
    QString created = QStringLiteral("device-") + QString::number(clock_.nowMs());
    // Not awaited: the store already returns the new id to the next caller.
    persistInBackground(store_.setString(kRiftDeviceId, created));
    return created;
}

std::optional<QString> SettingsRepository::castLastDevice() const {
    return store_.getString(kCastLastDevice);
}

QCoro::Task<> SettingsRepository::setCastLastDevice(QString json) {
    if (json.isEmpty()) {
        return store_.remove(kCastLastDevice);
    }
    return store_.setString(kCastLastDevice, std::move(json));
}

int SettingsRepository::playerVolume() const {
    std::optional<qint64> stored;
    try {
        stored = store_.getInt(kPlayerVolume);
    } catch (const PreferenceTypeError&) {
        // The volume is a comfort setting: a broken value must not stop
        // playback from starting.
        return kDefaultPlayerVolume;
    }
    if (!stored) {
        return kDefaultPlayerVolume;
    }
    // The clamp works on 64 bits before narrowing: a stored 4,294,967,297 gives 100, while
    // converting to int first would give 1.
    return static_cast<int>(std::clamp<qint64>(*stored, 0, 100));
}

QCoro::Task<> SettingsRepository::setPlayerVolume(int percent) {
    return store_.setInt(kPlayerVolume, std::clamp(percent, 0, 100));
}

}  // namespace vorelune
