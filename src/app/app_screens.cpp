/*
 * Builds the registry of pages by letting each feature add its screens to one shared object, then
 * compares the result with the route table. A mismatch stops the call with an exception, so a
 * caller only ever receives a registry that passed the comparison.
 */
#include "app_screens.h"

#include <stdexcept>

#include "core/navigation/app_routes.h"
#include "features/auth/presentation/auth_screens.h"
#include "features/bootstrap/presentation/bootstrap_screens.h"
#include "features/catalog/presentation/catalog_screens.h"
#include "features/home/presentation/home_screens.h"
#include "features/library/presentation/library_screens.h"
#include "features/player/presentation/player_screens.h"
#include "features/rift/presentation/rift_screens.h"
#include "features/search/presentation/search_screens.h"
#include "features/settings/presentation/settings_screens.h"

namespace vorelune {

std::shared_ptr<const ScreenRegistry> appScreens() {
    auto screens = std::make_shared<ScreenRegistry>();
    registerBootstrapScreens(*screens);
    registerHomeScreens(*screens);
    registerCatalogScreens(*screens);
    registerSearchScreens(*screens);
    registerLibraryScreens(*screens);
    registerSettingsScreens(*screens);
    registerRiftScreens(*screens);
    registerPlayerScreens(*screens);
    registerAuthScreens(*screens);
    // This has to follow the last registration: a feature added below it would be missing from the
    // comparison.
    const QStringList problems = screens->mismatches(appRouteTable());
    if (!problems.isEmpty()) {
        // All the problems go into one message, separated by "; ".
        throw std::logic_error("the screens do not match the routes: " +
                               problems.join(QStringLiteral("; ")).toStdString());
    }
    return screens;
}

}  // namespace vorelune
