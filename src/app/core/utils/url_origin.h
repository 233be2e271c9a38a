#pragma once

#include <QUrl>

namespace vorelune {

// Whether two URLs share an origin: scheme and host compared without case,
// ports with the scheme's default filled in (80 for http, 443 for https).
// Credentials are bound to an origin; an invalid URL or one without a host
// has none and matches nothing.
bool sameOrigin(const QUrl& a, const QUrl& b);

// Whether a URL is one the HTTP client can fetch: valid, http or https, with a host.
bool isHttpUrl(const QUrl& url);

}  // namespace vorelune
