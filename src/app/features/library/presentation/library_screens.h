#pragma once

#include "core/navigation/screen_registry.h"

namespace vorelune {

// Favourites, playlists and a playlist's details.
void registerLibraryScreens(ScreenRegistry& screens);

}  // namespace vorelune
