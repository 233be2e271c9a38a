#include "features/catalog/presentation/catalog_screens.h"

#include "shared/views/placeholder_page_model.h"

namespace vorelune {

void registerCatalogScreens(ScreenRegistry& screens) {
    screens.add(placeholderScreen(
        QStringLiteral("catalog"), QStringLiteral("/catalog"), QStringLiteral("Explorer"),
        ShellTab{1, QStringLiteral("Explorer"), QStringLiteral("search")}));
    screens.add(placeholderScreen(QStringLiteral("track-detail"), QStringLiteral("/catalog/:id"),
                                  QStringLiteral("Titre")));
    screens.add(placeholderScreen(QStringLiteral("album-detail"),
                                  QStringLiteral("/catalog/album/:id"), QStringLiteral("Album")));
}

}  // namespace vorelune
