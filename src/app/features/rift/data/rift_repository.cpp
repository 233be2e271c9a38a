/*
 * Reads and patches a listening session over HTTP. Both public operations build the session path
 * and hand it to a shared wrapper, which takes the request as a function of the path, so that GET
 * and PATCH follow one fallback rule. Failures travel as exceptions through the awaited tasks up
 * to the caller.
 */
#include "features/rift/data/rift_repository.h"

#include <QDateTime>
#include <functional>
#include <utility>

#include "core/api/clients/rest_call.h"
#include "core/api/http_client_provider.h"
#include "core/http/http_failure.h"
#include "core/utils/clock_provider.h"

namespace vorelune {

namespace {

QString legacyPath(QString path) {
    const qsizetype at = path.indexOf(QStringLiteral("/rift/"));
    if (at >= 0) {
        // The 6 is the length of "/rift/", so "/v2/rift/sessions/x" becomes "/v2/sync/sessions/x".
        // A path without that part is returned as it came, and the second try then repeats the
        // first.
        path.replace(at, 6, QStringLiteral("/sync/"));
    }
    return path;
}

QCoro::Task<HttpResponse> withCompat(QString path,
                                     std::function<QCoro::Task<HttpResponse>(QString)> send) {
    try {
        // The path is copied here, not moved, since the second try still needs it.
        co_return co_await send(path);
    } catch (const HttpFailure& failure) {
        if (!isSessionUnknown(failure)) {
            throw;
        }
    }
    // Placed after the handler because C++ does not allow co_await inside a catch block.
    co_return co_await send(legacyPath(std::move(path)));
}

}  // namespace

bool isSessionUnknown(const HttpFailure& failure) {
    return failure.statusCode() == 404 || failure.statusCode() == 405;
}

CastRepository::CastRepository(std::shared_ptr<HttpClient> client, std::shared_ptr<Clock> clock)
    : client_(std::move(client)), clock_(std::move(clock)) {}

QString CastRepository::sessionPath(const QString& sessionId) {
    return QString::fromLatin1(kRiftSessionsPath) + u'/' + rest::pathSegment(sessionId);
}

OrderedJson CastRepository::patchBody(const QString& deviceId, qint64 stateVersion, qint64 nowMs,
                                      OrderedJson state) {
    OrderedJson body = OrderedJson::object();
    body["device_id"] = deviceId.toStdString();
    body["state_version"] = stateVersion;
    // Milliseconds are kept and the text ends in Z for UTC: a time of 1500 ms ends in
    // 00:00:01.500Z.
    body["updated_at"] =
        QDateTime::fromMSecsSinceEpoch(nowMs, Qt::UTC).toString(Qt::ISODateWithMs).toStdString();
    body["state"] = std::move(state);
    return body;
}

QCoro::Task<HttpResponse> CastRepository::_getWithCompat(QString path) const {
    // The lambda captures the client and not this, so the client lives until the request ends even
    // if the repository is destroyed meanwhile.
    auto client = client_;
    return withCompat(std::move(path), [client](QString p) { return client->get(std::move(p)); });
}

QCoro::Task<HttpResponse> CastRepository::_patchWithCompat(QString path, OrderedJson body) const {
    auto client = client_;
    return withCompat(std::move(path), [client, body = std::move(body)](QString p) {
        // The body is not moved out, because this lambda may run twice and the second request must
        // carry the same content.
        return client->patch(std::move(p), body);
    });
}

QCoro::Task<std::optional<Json>> CastRepository::getSession(QString sessionId) const {
    const HttpResponse response = co_await _getWithCompat(sessionPath(sessionId));
    if (!response.data.is_object()) {
        co_return std::nullopt;
    }
    co_return response.data;
}

QCoro::Task<> CastRepository::updateSession(QString sessionId, QString deviceId, OrderedJson state,
                                            qint64 stateVersion) const {
    // Built once, ahead of both tries, so a repeated request keeps the same version and timestamp.
    OrderedJson body = patchBody(deviceId, stateVersion, clock_->nowMs(), std::move(state));
    co_await _patchWithCompat(sessionPath(sessionId) + QStringLiteral("/state"), std::move(body));
}

const di::Provider<std::shared_ptr<CastRepository>> castRepositoryProvider{
    [](di::Ref& ref) {
        return std::make_shared<CastRepository>(ref.watch(httpClientProvider),
                                                ref.watch(clockProvider));
    },
    {.name = "castRepositoryProvider"}};

}  // namespace vorelune
