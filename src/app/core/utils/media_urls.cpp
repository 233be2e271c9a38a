/*
 * Resolves stored media references against a server address; streams and covers differ only in the
 * path put before a bare name.
 */
#include "core/utils/media_urls.h"

#include <QUrl>

namespace vorelune {

namespace {

QString absoluteUrl(const QString& base, const QString& raw, QLatin1String v2Path) {
    const QString value = raw.trimmed();
    if (value.startsWith(QLatin1String("http://")) || value.startsWith(QLatin1String("https://"))) {
        const QUrl url(value);
        const QString host = url.host();
        if (host != QLatin1String("localhost") && host != QLatin1String("127.0.0.1")) {
            return value;
        }
        const QUrl server(base);
        QString result = server.scheme() + QLatin1String("://") + server.host();
        // QUrl reports -1 when the base names no port; the result then names none either.
        if (server.port() != -1) {
            result += QLatin1Char(':') + QString::number(server.port());
        }
        // Kept encoded because the parts are joined as text: a decoded "%23" would turn into "#"
        // and start a fragment.
        result += url.path(QUrl::FullyEncoded);
        if (url.hasQuery()) {
            result += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
        }
        if (url.hasFragment()) {
            result += QLatin1Char('#') + url.fragment(QUrl::FullyEncoded);
        }
        return result;
    }
    if (value.startsWith(QLatin1Char('/'))) {
        return base + value;
    }
    return base + v2Path + value;
}

}  // namespace

QString streamUrl(const QString& base, const QString& raw) {
    return absoluteUrl(base, raw, QLatin1String("/api/vorelune/apps/v2/stream/"));
}

QString coverUrl(const QString& base, const QString& raw) {
    return absoluteUrl(base, raw, QLatin1String("/api/vorelune/apps/v2/covers/"));
}

}  // namespace vorelune
