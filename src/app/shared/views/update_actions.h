#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <functional>
#include <optional>

#include "core/di/provider.h"
#include "core/update/update_info.h"

namespace vorelune {

// The two update steps the splash screen runs: asking the store whether a
// newer build exists (for the running program's version), and downloading
// and verifying an accepted update, which gives the path of the verified
// file or nothing when the download failed or was cancelled.
struct UpdateActions {
    std::function<QCoro::Task<std::optional<UpdateInfo>>()> checkForUpdate;
    std::function<QCoro::Task<std::optional<QString>>(UpdateInfo)> showUpdateDownloadDialog;
};

// Until the update store client exists, the check reports that no update is
// offered and nothing is ever downloaded.
inline const di::Provider<UpdateActions> updateActionsProvider{
    [](di::Ref&) {
        return UpdateActions{
            .checkForUpdate = []() -> QCoro::Task<std::optional<UpdateInfo>> {
                co_return std::nullopt;
            },
            .showUpdateDownloadDialog = [](UpdateInfo) -> QCoro::Task<std::optional<QString>> {
                co_return std::nullopt;
            },
        };
    },
    {.name = "updateActionsProvider"}};

}  // namespace vorelune
