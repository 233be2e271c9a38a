#pragma once

#include "core/navigation/screen_registry.h"

namespace vorelune {

// The splash screen of "/".
void registerBootstrapScreens(ScreenRegistry& screens);

}  // namespace vorelune
