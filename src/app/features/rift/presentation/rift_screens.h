#pragma once

#include "core/navigation/screen_registry.h"

namespace vorelune {

// The Rift tab.
void registerRiftScreens(ScreenRegistry& screens);

}  // namespace vorelune
