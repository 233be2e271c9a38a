#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QUrl>

#include "core/utils/url_launcher.h"

namespace vorelune::test {

// Stands in for the system's opener: remembers every URL it is handed and
// answers as told (opened, or refused by the system).
class RecordingLauncher final : public UrlLauncher {
public:
    explicit RecordingLauncher(bool opens = true) : opens_(opens) {}
    QCoro::Task<bool> launch(QUrl url) override {
        launched.append(url);
        co_return opens_;
    }
    QList<QUrl> launched;

private:
    bool opens_;
};

}  // namespace vorelune::test
