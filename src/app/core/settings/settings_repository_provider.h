#pragma once

#include <memory>

#include "core/di/provider.h"
#include "core/settings/settings_repository.h"
#include "core/utils/unimplemented_error.h"

namespace vorelune {

// The settings store created by start-up, which overrides this provider once
// the preferences have been loaded; read before that, it throws
// UnimplementedError.
extern const di::Provider<std::shared_ptr<SettingsRepository>> settingsRepositoryProvider;

}  // namespace vorelune
