/*
 * Registers the login page under its name and path, with a factory that builds its model from the
 * page context's container and router.
 */
#include "features/auth/presentation/auth_screens.h"

#include "features/auth/presentation/login_screen_model.h"

namespace vorelune {

void registerAuthScreens(ScreenRegistry& screens) {
    screens.add({QStringLiteral("login"), QStringLiteral("/login"), QStringLiteral("LoginScreen"),
                 [](const PageContext& context) {
                     return std::make_unique<LoginScreenModel>(context.container, context.router);
                 },
                 std::nullopt});
}

}  // namespace vorelune
