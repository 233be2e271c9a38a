#pragma once

#include <memory>

#include "core/di/provider.h"
#include "core/navigation/app_router.h"

namespace vorelune {

std::shared_ptr<AppRouter> makeAppRouter(di::Ref& ref);

// The router, rebuilt (and so back at "/") whenever the stored access token
// or the login-required flag changes. Kept for the whole run.
inline const di::Provider<std::shared_ptr<AppRouter>> appRouterProvider{
    [](di::Ref& ref) { return makeAppRouter(ref); }, {.name = "appRouterProvider"}};

}  // namespace vorelune
