/*
 * Registers the "/search" page under the name "search", with a factory that builds a new
 * SearchScreenModel from each page context it is given.
 */
#include "features/search/presentation/search_screens.h"

#include "features/search/presentation/search_screen_model.h"

namespace vorelune {

void registerSearchScreens(ScreenRegistry& screens) {
    screens.add(
        {QStringLiteral("search"), QStringLiteral("/search"), QStringLiteral("SearchScreen"),
         [](const PageContext& context) { return std::make_unique<SearchScreenModel>(context); },
         std::nullopt});
}

}  // namespace vorelune
