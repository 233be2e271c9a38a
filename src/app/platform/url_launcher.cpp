#include "platform/url_launcher.h"

#include <QDesktopServices>

namespace vorelune {

bool DesktopUrlLauncher::isLaunchable(const QUrl& url) {
    // Only what the app needs to open: pages on the web and files it wrote.
    // Anything else (custom schemes, scripts) could start arbitrary handlers.
    if (!url.isValid()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("file")) {
        return url.isLocalFile();
    }
    return (scheme == QLatin1String("https") || scheme == QLatin1String("http")) &&
           !url.host().isEmpty();
}

QCoro::Task<bool> DesktopUrlLauncher::launch(QUrl url) {
    if (!isLaunchable(url)) {
        co_return false;
    }
    co_return QDesktopServices::openUrl(url);
}

}  // namespace vorelune
