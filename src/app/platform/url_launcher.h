#pragma once

#include <QUrl>

#include "core/utils/url_launcher.h"

namespace vorelune {

// The desktop's handlers, through QDesktopServices.
class DesktopUrlLauncher final : public UrlLauncher {
    Q_OBJECT
public:
    using UrlLauncher::UrlLauncher;
    // False as well for anything but http(s) and local files.
    QCoro::Task<bool> launch(QUrl url) override;

    static bool isLaunchable(const QUrl& url);
};

}  // namespace vorelune
