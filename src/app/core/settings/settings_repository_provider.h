#pragma once

#include <memory>

#include "core/di/provider.h"
#include "core/settings/settings_repository.h"
#include "core/utils/unimplemented_error.h"

namespace vorelune {

// The settings store created by start-up, which overrides this provider once
// the preferences have been loaded.
inline const di::Provider<std::shared_ptr<SettingsRepository>> settingsRepositoryProvider{
    [](di::Ref&) -> std::shared_ptr<SettingsRepository> {
        throw UnimplementedError(
            "settingsRepositoryProvider must be overridden in main, after the preferences "
            "store instance has been obtained");
    },
    {.name = "settingsRepositoryProvider"}};

}  // namespace vorelune
