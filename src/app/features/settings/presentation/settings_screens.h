#pragma once

#include "core/navigation/screen_registry.h"

namespace vorelune {

// The profile tab.
void registerSettingsScreens(ScreenRegistry& screens);

}  // namespace vorelune
