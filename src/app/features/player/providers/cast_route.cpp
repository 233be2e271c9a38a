/*
 * Supplies the default Cast route, which never casts and ignores every command.
 */
#include "features/player/providers/cast_route.h"

namespace vorelune {

const di::Provider<std::shared_ptr<CastRoute>> castRouteProvider{
    [](di::Ref&) -> std::shared_ptr<CastRoute> { return std::make_shared<NoCastRoute>(); },
    {.name = "castRouteProvider"}};

}  // namespace vorelune
