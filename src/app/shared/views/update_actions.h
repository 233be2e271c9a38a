#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <functional>
#include <optional>

#include "core/build_config.h"
#include "core/di/container.h"
#include "core/di/provider.h"
#include "core/update/update_checker.h"
#include "core/update/update_info.h"
#include "core/utils/clock_provider.h"
#include "core/utils/package_info.h"
#include "shared/views/update_download_dialog.h"

namespace vorelune {

// The two update steps the splash and settings screens run: asking the store
// whether a newer build exists (for the running program's version), and
// downloading and verifying an accepted update, which gives the path of the
// verified file or nothing when the download failed and the dialog was closed.
struct UpdateActions {
    std::function<QCoro::Task<std::optional<UpdateInfo>>()> checkForUpdate;
    std::function<QCoro::Task<std::optional<QString>>(UpdateInfo)> showUpdateDownloadDialog;
};

// The build's update store, and the download dialog over the whole window.
// The actions only start tasks: nothing they capture has to outlive a call.
inline const di::Provider<UpdateActions> updateActionsProvider{
    [](di::Ref& ref) {
        di::Container* container = &ref.container();
        return UpdateActions{
            .checkForUpdate =
                [container]() {
                    return vorelune::checkForUpdate(container->read(packageInfoProvider),
                                                    QString::fromUtf8(build::kUpdateStoreUrl),
                                                    container->read(clockProvider));
                },
            .showUpdateDownloadDialog =
                [container](UpdateInfo info) {
                    return vorelune::showUpdateDownloadDialog(*container, std::move(info));
                },
        };
    },
    {.name = "updateActionsProvider"}};

}  // namespace vorelune
