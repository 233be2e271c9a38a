#include "features/search/presentation/search_screens.h"

#include "shared/views/placeholder_page_model.h"

namespace vorelune {

void registerSearchScreens(ScreenRegistry& screens) {
    screens.add(placeholderScreen(QStringLiteral("search"), QStringLiteral("/search"),
                                  QStringLiteral("Recherche")));
}

}  // namespace vorelune
