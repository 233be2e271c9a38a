/*
 * Supplies the system clock and random generators behind their abstract interfaces, so an override
 * can swap the implementation.
 */
#include "core/utils/clock_provider.h"

namespace vorelune {

const di::Provider<std::shared_ptr<Clock>> clockProvider{
    [](di::Ref&) -> std::shared_ptr<Clock> { return std::make_shared<SystemClock>(); },
    {.name = "clockProvider"}};

const di::Provider<std::shared_ptr<SecureRandom>> secureRandomProvider{
    [](di::Ref&) -> std::shared_ptr<SecureRandom> {
        return std::make_shared<SystemSecureRandom>();
    },
    {.name = "secureRandomProvider"}};

const di::Provider<std::shared_ptr<UniformRandom>> uniformRandomProvider{
    [](di::Ref&) -> std::shared_ptr<UniformRandom> {
        // Users holding the same object draw from one engine, so each draw changes what the others
        // get next.
        return std::make_shared<SeededUniformRandom>();
    },
    {.name = "uniformRandomProvider"}};

}  // namespace vorelune
