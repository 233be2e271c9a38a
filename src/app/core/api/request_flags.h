#pragma once

#include <QString>

namespace vorelune {

// Names of the per-request flags kept in RequestOptions::extra.
namespace request_flags {
// Integer: retries already made for this request (absent = 0).
inline const QString kRetryCount = QStringLiteral("retry_count");
// Boolean: this request is already the replay after a token refresh.
inline const QString kAuthRetry = QStringLiteral("auth_retry");
// Boolean: a refresh was not possible; do not send the user to sign in.
inline const QString kSuppressLoginRedirect = QStringLiteral("suppress_login_redirect");
}  // namespace request_flags

}  // namespace vorelune
