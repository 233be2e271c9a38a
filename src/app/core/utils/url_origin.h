#pragma once

#include <QString>
#include <QUrl>

namespace vorelune {

// Whether two URLs share an origin: scheme and host compared without case,
// ports with the scheme's default filled in (80 for http, 443 for https).
// Credentials are bound to an origin; an invalid URL or one without a host
// has none and matches nothing.
bool sameOrigin(const QUrl& a, const QUrl& b);

// The origin of `url` as text to be stored: "scheme://host:port" in lower
// case, the scheme's default port written out. Empty when it has none; read
// back with QUrl, it is the same origin as `url`.
QString originText(const QUrl& url);

// Whether a URL is one the HTTP client can fetch: valid, http or https, with a host.
bool isHttpUrl(const QUrl& url);

}  // namespace vorelune
