#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

#include "core/api/http_client_provider.h"
#include "core/di/provider.h"
#include "core/http/http_client.h"
#include "core/models/json_read.h"
#include "core/session/auth_session_tokens.h"

namespace vorelune {

// The two server calls of the browser sign-in. Both go through the shared
// client as auth routes: no bearer header, no token refresh, envelope removed.
//
// The state value travels in the query of both calls and the authorisation
// URL carries it too: none of them is ever logged.
class SsoRepository {
public:
    static inline const QString kStartPath = QStringLiteral("/api/vorelune/apps/v2/sso/start");
    static inline const QString kStatusPath = QStringLiteral("/api/vorelune/apps/v2/sso/status");

    explicit SsoRepository(std::shared_ptr<HttpClient> client);

    // The authorisation URL to open in the browser ("authorize_url", or "url"
    // when that one is absent), or none when the answer holds no usable text.
    // `platform` is sent only when not empty. Failures of the exchange arrive
    // as HttpFailure.
    QCoro::Task<std::optional<QString>> start(QString state, QString platform) const;

    // The session once the user has approved the sign-in in the browser;
    // none while they have not (or for an answer of another shape).
    QCoro::Task<std::optional<AuthSessionTokens>> getTokens(QString state) const;

    // How start() reads an answer.
    static std::optional<QString> authorizeUrlOf(const Json& answer);

    // The server both calls go to: the shared client's base URL.
    QUrl serverUrl() const;

private:
    std::shared_ptr<HttpClient> client_;
};

// Rebuilt with the shared client, so that a new server address reaches the
// sign-in calls.
inline const di::Provider<std::shared_ptr<SsoRepository>> ssoRepositoryProvider{
    [](di::Ref& ref) { return std::make_shared<SsoRepository>(ref.watch(httpClientProvider)); },
    {.name = "ssoRepositoryProvider"}};

}  // namespace vorelune
