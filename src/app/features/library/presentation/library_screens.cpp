/*
 * Registers the library page and the page of a single playlist, each with a factory for its model.
 * Both pass std::nullopt where the home page gives a shell tab.
 */
#include "features/library/presentation/library_screens.h"

#include "features/library/presentation/library_screen_model.h"
#include "features/library/presentation/playlist_detail_model.h"

namespace vorelune {

void registerLibraryScreens(ScreenRegistry& screens) {
    screens.add(
        {QStringLiteral("library"), QStringLiteral("/library"), QStringLiteral("LibraryScreen"),
         [](const PageContext& context) { return std::make_unique<LibraryScreenModel>(context); },
         std::nullopt});
    // PlaylistDetailModel reads ":id" from the context's params under "id".
    screens.add(
        {QStringLiteral("playlist-detail"), QStringLiteral("/library/playlist/:id"),
         QStringLiteral("PlaylistDetailScreen"),
         [](const PageContext& context) { return std::make_unique<PlaylistDetailModel>(context); },
         std::nullopt});
}

}  // namespace vorelune
