#pragma once

#include <memory>

#include "core/di/provider.h"
#include "core/utils/clock.h"
#include "core/utils/random.h"

namespace vorelune {

// Time and randomness for every provider; tests override them.
inline const di::Provider<std::shared_ptr<Clock>> clockProvider{
    [](di::Ref&) -> std::shared_ptr<Clock> { return std::make_shared<SystemClock>(); },
    {.name = "clockProvider"}};

inline const di::Provider<std::shared_ptr<SecureRandom>> secureRandomProvider{
    [](di::Ref&) -> std::shared_ptr<SecureRandom> {
        return std::make_shared<SystemSecureRandom>();
    },
    {.name = "secureRandomProvider"}};

inline const di::Provider<std::shared_ptr<UniformRandom>> uniformRandomProvider{
    [](di::Ref&) -> std::shared_ptr<UniformRandom> {
        return std::make_shared<SeededUniformRandom>();
    },
    {.name = "uniformRandomProvider"}};

}  // namespace vorelune
