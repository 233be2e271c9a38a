#pragma once

#include "core/navigation/screen_registry.h"

namespace vorelune {

// The full player.
void registerPlayerScreens(ScreenRegistry& screens);

}  // namespace vorelune
