#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <optional>

#include "core/settings/preferences_store.h"
#include "core/settings/theme_mode.h"
#include "core/utils/clock.h"

namespace vorelune {

// The typed settings of the client over the preferences store. It caches
// nothing: every getter reads the store, which already sees every write that
// has started. Setters complete once the value has been persisted.
//
// Lives for the whole run, like the store and the clock it refers to.
class SettingsRepository {
public:
    SettingsRepository(PreferencesStore& store, Clock& clock);

    // The stored server URL as typed (an empty text included), else the
    // build's default server.
    QString serverUrl() const;
    // The origin the shared API client talks to for serverUrl().
    QUrl serverOrigin() const;
    // Callers trim the URL first. A session stored by an older version, which
    // has no origin of its own, is first bound to the server configured until
    // now, so that it never follows the address elsewhere.
    QCoro::Task<> setServerUrl(QString url);

    std::optional<QString> authToken() const;
    std::optional<QString> refreshToken() const;
    // Local time. Throws PreferenceTypeError when the stored value is not an
    // integer.
    std::optional<QDateTime> tokenExpiresAt() const;
    // The origin (scheme, host, port) of the server that issued the stored
    // tokens. Tokens stored by an older version carry none: they belong to
    // the server configured when they are read. A stored origin that cannot
    // be read matches no URL.
    QUrl tokenOrigin() const;
    // The stored access token when `url` is on the tokens' own origin; none
    // for any other URL, and none without a token.
    std::optional<QString> authTokenFor(const QUrl& url) const;
    // Stores a new session issued by `origin`; an expiry below one second
    // counts as 900 s. An absent or empty refresh token removes the stored
    // one, so a caller that keeps the old one passes it again. A stored
    // session of another origin is removed before anything is written.
    QCoro::Task<> setAuthSession(QUrl origin, QString accessToken, qint64 expiresInSeconds,
                                 std::optional<QString> refreshToken = std::nullopt);
    QCoro::Task<> clearAuthSession();

    ThemeMode themeMode() const;
    QCoro::Task<> setThemeMode(ThemeMode mode);

    // The last palette received from the server, as JSON text.
    std::optional<QString> themeJson() const;
    QCoro::Task<> setThemeJson(QString json);

    std::optional<QString> riftSessionId() const;
    // Stores the shared listening session to follow (the Rift page's join);
    // none removes it.
    QCoro::Task<> setRiftSessionId(std::optional<QString> id = std::nullopt);
    // Made once per installation; survives sign-out.
    QString getOrCreateRiftDeviceId();

    // JSON text of the last Cast receiver used.
    std::optional<QString> castLastDevice() const;
    // An empty text forgets the receiver.
    QCoro::Task<> setCastLastDevice(QString json);

    // The playback volume in percent, 100 when none is stored. A hand-edited
    // value outside 0..100 is brought back into it; one of another kind
    // counts as absent.
    int playerVolume() const;
    // Clamped to 0..100.
    QCoro::Task<> setPlayerVolume(int percent);

private:
    PreferencesStore& store_;
    Clock& clock_;
};

}  // namespace vorelune
