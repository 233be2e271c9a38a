#pragma once

#include "core/navigation/screen_registry.h"

namespace vorelune {

// The home tab.
void registerHomeScreens(ScreenRegistry& screens);

}  // namespace vorelune
