#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace vorelune {

class SettingsRepository;

// Request headers for one address, as the media and cover loaders take them.
using SessionHeaders = QList<QPair<QByteArray, QByteArray>>;
using SessionHeadersRule = std::function<SessionHeaders(const QUrl&)>;

// The one rule for where the stored session's bearer goes. A request to `url`
// carries "Bearer <token>" only when
// - there is a token,
// - `url` is on the configured server's origin (scheme, host and port: the
//   same host over http, or on another port, is another server), and
// - that origin issued the session.
// Everything that sends a request of ours asks here: the API client, the
// stream reader, the cover cache, the Cast receiver's media and the desktop's
// cover files.
std::optional<QByteArray> sessionAuthorization(const QUrl& url, const QUrl& configuredServer,
                                               const QUrl& tokenOrigin,
                                               const std::optional<QString>& token);
// The same over the stored settings, read now. An unreadable store gives none.
std::optional<QByteArray> sessionAuthorization(const SettingsRepository& settings, const QUrl& url);

// The rule as headers for loaders that ask per address (streams, covers,
// redirect targets included), reading the settings at each request so that a
// renewed token or a new server address applies at once.
SessionHeadersRule sessionHeadersRule(std::shared_ptr<const SettingsRepository> settings);

}  // namespace vorelune
