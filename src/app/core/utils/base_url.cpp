/*
 * Turns stored server text into a base URL: trim it, fill in the default or strip slashes, then
 * add the scheme.
 */
#include "core/utils/base_url.h"

#include "core/build_config.h"

namespace vorelune {

namespace {

QString withHttpScheme(QString text) {
    if (!text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
        !text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        text.prepend(QLatin1String("https://"));
    }
    return text;
}

}  // namespace

QString _normalizeBaseUrl(const QString& url) {
    QString text = url.trimmed();
    if (text.isEmpty()) {
        text = QString::fromUtf8(build::kDefaultServerUrl);
    }
    return withHttpScheme(std::move(text));
}

QString trimmedBaseUrl(const QString& url) {
    QString text = url.trimmed();
    while (text.endsWith(QLatin1Char('/'))) {
        text.chop(1);
    }
    return withHttpScheme(std::move(text));
}

}  // namespace vorelune
