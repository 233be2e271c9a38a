/*
 * Leaves Cast off unless an override supplies a factory: the default value is null.
 */
#include "core/cast/cast_client.h"

namespace vorelune {

const di::Provider<std::shared_ptr<CastServiceFactory>> castServiceFactoryProvider{
    [](di::Ref&) -> std::shared_ptr<CastServiceFactory> { return nullptr; },
    {.name = "castServiceFactoryProvider"}};

}  // namespace vorelune
