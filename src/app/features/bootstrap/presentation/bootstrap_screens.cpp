/*
 * Registers the splash route with a factory that builds its page model from the container and
 * router of the page context it is given.
 */
#include "features/bootstrap/presentation/bootstrap_screens.h"

#include "features/bootstrap/presentation/splash_screen_model.h"

namespace vorelune {

void registerBootstrapScreens(ScreenRegistry& screens) {
    screens.add({QStringLiteral("splash"), QStringLiteral("/"), QStringLiteral("SplashScreen"),
                 [](const PageContext& context) {
                     return std::make_unique<SplashScreenModel>(context.container, context.router);
                 },
                 std::nullopt});
}

}  // namespace vorelune
