#pragma once

#include <memory>

#include "core/navigation/screen_registry.h"

namespace vorelune {

// Every feature's screens. Throws std::logic_error when they do not agree
// with the route tree (a route without a screen, a wrong path, a bad tab).
std::shared_ptr<const ScreenRegistry> appScreens();

}  // namespace vorelune
