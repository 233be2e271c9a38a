#include "features/library/presentation/library_screens.h"

#include "shared/views/placeholder_page_model.h"

namespace vorelune {

void registerLibraryScreens(ScreenRegistry& screens) {
    screens.add(placeholderScreen(QStringLiteral("library"), QStringLiteral("/library"),
                                  QStringLiteral("Bibliothèque")));
    screens.add(placeholderScreen(QStringLiteral("playlist-detail"),
                                  QStringLiteral("/library/playlist/:id"),
                                  QStringLiteral("Playlist")));
}

}  // namespace vorelune
