/*
 * Registers three pages, giving for each a name, a path, a view name and a factory that builds its
 * model from the page context. Only the catalogue carries a shell tab; the two detail pages pass
 * none.
 */
#include "features/catalog/presentation/catalog_screens.h"

#include "features/catalog/presentation/album_detail_model.h"
#include "features/catalog/presentation/catalog_screen_model.h"
#include "features/catalog/presentation/track_detail_model.h"

namespace vorelune {

void registerCatalogScreens(ScreenRegistry& screens) {
    screens.add(
        {QStringLiteral("catalog"), QStringLiteral("/catalog"), QStringLiteral("CatalogScreen"),
         [](const PageContext& context) { return std::make_unique<CatalogScreenModel>(context); },
         ShellTab{1, QStringLiteral("Explorer"), QStringLiteral("search")}});
    screens.add(
        {QStringLiteral("track-detail"), QStringLiteral("/catalog/:id"),
         QStringLiteral("TrackDetailScreen"),
         [](const PageContext& context) { return std::make_unique<TrackDetailModel>(context); },
         std::nullopt});
    // Other models rely on this entry: some push its name with an `id` parameter, the home page
    // builds the path itself, so a rename must be followed there.
    screens.add(
        {QStringLiteral("album-detail"), QStringLiteral("/catalog/album/:id"),
         QStringLiteral("AlbumDetailScreen"),
         [](const PageContext& context) { return std::make_unique<AlbumDetailModel>(context); },
         std::nullopt});
}

}  // namespace vorelune
