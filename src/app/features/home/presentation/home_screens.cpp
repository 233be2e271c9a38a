/*
 * Registers a single page at "/home" under shell tab index 0, with a factory that builds a new
 * HomeScreenModel from the page's context.
 */
#include "features/home/presentation/home_screens.h"

#include "features/home/presentation/home_screen_model.h"

namespace vorelune {

void registerHomeScreens(ScreenRegistry& screens) {
    screens.add(
        {QStringLiteral("home"), QStringLiteral("/home"), QStringLiteral("HomeScreen"),
         [](const PageContext& context) { return std::make_unique<HomeScreenModel>(context); },
         ShellTab{0, QStringLiteral("Accueil"), QStringLiteral("home")}});
}

}  // namespace vorelune
