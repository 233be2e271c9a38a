#pragma once

#include "core/navigation/screen_registry.h"

namespace vorelune {

// The track search.
void registerSearchScreens(ScreenRegistry& screens);

}  // namespace vorelune
