#pragma once

#include <QString>

namespace vorelune {

// The two ways the stored server URL becomes a base URL. Both trim it and put
// "https://" in front unless it starts with an http(s) scheme; they differ
// because their users join paths differently:
//  - _normalizeBaseUrl (the shared API client) keeps a trailing slash, since
//    the client joins paths that start with "/" and drops the doubled slash,
//    and falls back to the build's default server when the text is empty;
//  - trimmedBaseUrl (the token refresh) removes every trailing "/", since
//    "/api/auth/refresh" is appended to it as text, and never falls back to
//    the default server: an empty text gives "https://".

// Base URL of the shared API client.
QString _normalizeBaseUrl(const QString& url);

// Base URL of the token refresh request.
QString trimmedBaseUrl(const QString& url);

}  // namespace vorelune
