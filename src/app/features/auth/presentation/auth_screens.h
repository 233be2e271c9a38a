#pragma once

#include "core/navigation/screen_registry.h"

namespace vorelune {

// The login screen.
void registerAuthScreens(ScreenRegistry& screens);

}  // namespace vorelune
