#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QUrl>
#include <memory>

#include "core/di/provider.h"
#include "core/utils/unimplemented_error.h"

namespace vorelune {

// Opens web pages in the default browser and local files with their default
// application.
class UrlLauncher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // False when the URL cannot be opened or the system refused it.
    virtual QCoro::Task<bool> launch(QUrl url) = 0;
};

// The platform's launcher, which start-up installs as an override; tests
// override it with their own.
inline const di::Provider<std::shared_ptr<UrlLauncher>> urlLauncherProvider{
    [](di::Ref&) -> std::shared_ptr<UrlLauncher> {
        throw UnimplementedError(
            "urlLauncherProvider must be overridden in main with the URL launcher plug-in's "
            "service");
    },
    {.name = "urlLauncherProvider"}};

}  // namespace vorelune
