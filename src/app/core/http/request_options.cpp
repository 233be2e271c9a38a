#include "core/http/request_options.h"

namespace vorelune {

namespace {
bool isAbsoluteHttpUrl(const QString& text) {
    return text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}
}  // namespace

QUrl RequestOptions::uri() const {
    QString text;
    if (isAbsoluteHttpUrl(path)) {
        text = path;
    } else {
        QString base = baseUrl.value_or(QString());
        if (path.startsWith(QLatin1Char('/'))) {
            // Settings keep a trailing slash on the base URL; every path starts with one.
            while (base.endsWith(QLatin1Char('/')) && !base.endsWith(QLatin1String("://"))) {
                base.chop(1);
            }
        }
        text = base + path;
    }
    QUrl url(text, QUrl::TolerantMode);
    if (query.isEmpty()) {
        return url;
    }
    // Encode every reserved character ourselves: QUrlQuery leaves "+" alone,
    // which servers read as a space.
    QByteArray encoded = url.query(QUrl::FullyEncoded).toLatin1();
    for (const auto& [key, value] : query) {
        if (!encoded.isEmpty()) {
            encoded += '&';
        }
        encoded += QUrl::toPercentEncoding(key);
        encoded += '=';
        encoded += QUrl::toPercentEncoding(value);
    }
    url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    return url;
}

bool RequestOptions::flag(const QString& name) const {
    const QVariant value = extra.value(name);
    return value.typeId() == QMetaType::Bool && value.toBool();
}

int RequestOptions::intFlag(const QString& name) const {
    bool ok = false;
    const int value = extra.value(name).toInt(&ok);
    return ok ? value : 0;
}

}  // namespace vorelune
