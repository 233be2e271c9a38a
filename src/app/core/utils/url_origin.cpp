/*
 * Compares and writes out URL origins, with portOf() shared so that an omitted port equals the
 * written default.
 */
#include "core/utils/url_origin.h"

namespace vorelune {

namespace {

int portOf(const QUrl& url) {
    const QString scheme = url.scheme();
    if (scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
        return url.port(443);
    }
    if (scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0) {
        return url.port(80);
    }
    // For other schemes this is -1 when no port is written, so two such URLs still compare equal.
    return url.port();
}

}  // namespace

bool sameOrigin(const QUrl& a, const QUrl& b) {
    // Checked first, since two URLs without a host would otherwise match on their empty parts.
    if (!a.isValid() || !b.isValid() || a.host().isEmpty() || b.host().isEmpty()) {
        return false;
    }
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && portOf(a) == portOf(b);
}

QString originText(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) {
        return {};
    }
    QUrl origin;
    origin.setScheme(url.scheme().toLower());
    origin.setHost(url.host().toLower());
    origin.setPort(portOf(url));
    return origin.toString();
}

bool isHttpUrl(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

}  // namespace vorelune
