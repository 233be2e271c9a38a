#pragma once

#include "core/navigation/screen_registry.h"

namespace vorelune {

// The full player and the mini player of the shell.
void registerPlayerScreens(ScreenRegistry& screens);

}  // namespace vorelune
