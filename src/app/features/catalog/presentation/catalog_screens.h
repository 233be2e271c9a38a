#pragma once

#include "core/navigation/screen_registry.h"

namespace vorelune {

// The catalogue and its album and track details.
void registerCatalogScreens(ScreenRegistry& screens);

}  // namespace vorelune
