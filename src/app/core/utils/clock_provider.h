#pragma once

#include <memory>

#include "core/di/provider.h"
#include "core/utils/clock.h"
#include "core/utils/random.h"

namespace vorelune {

// Time and randomness for every provider; tests override them.
extern const di::Provider<std::shared_ptr<Clock>> clockProvider;
extern const di::Provider<std::shared_ptr<SecureRandom>> secureRandomProvider;
extern const di::Provider<std::shared_ptr<UniformRandom>> uniformRandomProvider;

}  // namespace vorelune
