#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <memory>
#include <optional>

#include "core/di/provider.h"
#include "core/http/http_client.h"
#include "core/http/http_failure.h"
#include "core/http/http_response.h"
#include "core/models/json_read.h"
#include "core/utils/clock.h"

namespace vorelune {

// The shared listening session endpoints, under the server base URL.
inline constexpr char kRiftSessionsPath[] = "/api/vorelune/apps/v2/rift/sessions";

// An answer of 404 or 405: the server does not know the session on that path
// (and, after the older path too, not at all).
bool isSessionUnknown(const HttpFailure& failure);

// Reads a shared listening session and writes this device's playback state
// into it, through the app's shared client (base URL, bearer, envelope).
// Servers that only know the older "/sync/" paths are reached by one second
// try of each request; nothing about that is remembered.
class CastRepository {
public:
    CastRepository(std::shared_ptr<HttpClient> client, std::shared_ptr<Clock> clock);

    // The session document, or none when the answer is not a JSON object.
    QCoro::Task<std::optional<Json>> getSession(QString sessionId) const;
    // Writes `state` as version `stateVersion` (the caller has already counted
    // it), stamped with the current time in UTC.
    QCoro::Task<> updateSession(QString sessionId, QString deviceId, OrderedJson state,
                                qint64 stateVersion) const;

    // The request on `path`; answered 404 or 405, the same request once more
    // with the first "/rift/" of the path replaced by "/sync/". Any other
    // failure, and the second try's, reaches the caller unchanged.
    QCoro::Task<HttpResponse> _getWithCompat(QString path) const;
    QCoro::Task<HttpResponse> _patchWithCompat(QString path, OrderedJson body) const;

    // "/api/.../rift/sessions/<id>": the id as one path segment, so that an id
    // typed by the user can only ever name a session.
    static QString sessionPath(const QString& sessionId);
    // The PATCH body: members in the order the server's format fixes.
    static OrderedJson patchBody(const QString& deviceId, qint64 stateVersion, qint64 nowMs,
                                 OrderedJson state);

private:
    std::shared_ptr<HttpClient> client_;
    std::shared_ptr<Clock> clock_;
};

// A new repository with every new shared client (another server, a new
// sign-in).
extern const di::Provider<std::shared_ptr<CastRepository>> castRepositoryProvider;

}  // namespace vorelune
