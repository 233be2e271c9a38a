/*
 * Decides by host alone whether a server address is a development one; port and path play no part.
 */
#include "core/utils/dev_server.h"

#include <QUrl>

#include "core/build_config.h"

namespace vorelune {

bool isDevServer(const QString& serverUrl) {
    QString text = serverUrl.trimmed();
    if (text.isEmpty()) {
        return false;
    }
    // Without a scheme, QUrl would read "localhost:8080" as scheme "localhost" and find no host.
    if (!text.contains(QLatin1String("://"))) {
        text.prepend(QLatin1String("https://"));
    }
    const QUrl url(text, QUrl::TolerantMode);
    const QString host = url.isValid() ? url.host().toLower() : QString();
    return host == QString::fromLatin1(build::kDevHost).toLower() ||
           host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1");
}

}  // namespace vorelune
