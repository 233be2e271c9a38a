#pragma once

#include <cstdint>
#include <string>

namespace vorelune::demo {

// Draws an abstract album cover (gradient, circles, waves; no text, so no font
// or display is needed) and returns it as PNG bytes. The same seed always gives
// the same picture.
std::string renderCoverPng(std::uint64_t seed, int size);

}  // namespace vorelune::demo
