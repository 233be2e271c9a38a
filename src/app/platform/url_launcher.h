#pragma once

#include <QObject>
#include <QUrl>

#include <qcoro/qcorotask.h>

namespace vorelune {

// Opens web pages in the default browser and local files with their default
// application.
class UrlLauncher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // False when the URL is not http(s) or file, or the system refused it.
    virtual QCoro::Task<bool> launch(QUrl url) = 0;

    static bool isLaunchable(const QUrl& url);
};

class DesktopUrlLauncher final : public UrlLauncher {
    Q_OBJECT
public:
    using UrlLauncher::UrlLauncher;
    QCoro::Task<bool> launch(QUrl url) override;
};

}  // namespace vorelune
