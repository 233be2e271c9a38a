#pragma once

#include <memory>

#include "core/di/provider.h"
#include "core/navigation/app_router.h"

namespace vorelune {

// Whether the user must sign in: the login flag is raised, or there is no
// access token (absent or empty).
bool readRequireLogin(di::Ref& ref);
inline const di::Provider<bool> routerRequireLoginProvider{
    [](di::Ref& ref) { return readRequireLogin(ref); }, {.name = "routerRequireLoginProvider"}};

std::shared_ptr<AppRouter> makeAppRouter(di::Ref& ref);

// The router, rebuilt (and so back at "/") only when whether the user must
// sign in changes: sign-in, sign-out, the login flag. A background refresh
// that swaps one valid token for another keeps the user where they are.
// Kept for the whole run.
inline const di::Provider<std::shared_ptr<AppRouter>> appRouterProvider{
    [](di::Ref& ref) { return makeAppRouter(ref); }, {.name = "appRouterProvider"}};

}  // namespace vorelune
