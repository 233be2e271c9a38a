#pragma once

#include <memory>
#include <vector>

#include "core/di/async_value.h"
#include "core/di/container.h"
#include "core/settings/settings_repository.h"
#include "core/settings/settings_repository_provider.h"
#include "features/bootstrap/providers/bootstrap_provider.h"

namespace vorelune::test {

// Overrides for showing the app's screens without a server: these settings,
// and a bootstrap document that never comes, so the splash waits and sends
// no request that could outlive a test.
inline std::vector<di::Override> screenOverrides(std::shared_ptr<SettingsRepository> settings) {
    return {di::overrideWithValue(settingsRepositoryProvider, std::move(settings)),
            di::overrideWithValue(bootstrapProvider, di::AsyncValue<BootstrapConfig>::loading())};
}

}  // namespace vorelune::test
