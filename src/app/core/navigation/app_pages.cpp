/*
 * Maps route names to the QML view and the view model factory of their page. The table holds
 * recipes: a view model is made when the caller runs makeModel with a PageContext. pageFor looks a
 * name up in the table, while routerErrorPage builds its definition apart, since the message
 * differs per call.
 */
#include "core/navigation/app_pages.h"

#include "features/bootstrap/presentation/splash_screen_model.h"
#include "features/rift/presentation/rift_screen_model.h"
#include "shared/views/placeholder_page_model.h"
#include "shared/views/router_error_page_model.h"

namespace vorelune {

namespace {

// A route whose screen does not exist yet: its title in a top bar.
PageDefinition placeholder(const char* routeName, const char* title) {
    // UTF-8 because titles such as Bibliothèque hold accents. The lambda keeps its own copy, as it
    // runs after this function has returned.
    const QString text = QString::fromUtf8(title);
    return {QString::fromLatin1(routeName), QStringLiteral("PlaceholderPage"),
            [text](const PageContext&) { return std::make_unique<PlaceholderPageModel>(text); }};
}

}  // namespace

const std::vector<PageDefinition>& appPages() {
    // Built on the first call and constant from then on, so the pointers pageFor returns stay
    // valid until static objects are destroyed.
    static const std::vector<PageDefinition> pages = {
        {QStringLiteral("splash"), QStringLiteral("SplashScreen"),
         [](const PageContext& context) {
             return std::make_unique<SplashScreenModel>(context.container, context.router);
         }},
        placeholder("home", "Accueil"),
        placeholder("catalog", "Explorer"),
        placeholder("track-detail", "Titre"),
        placeholder("album-detail", "Album"),
        placeholder("search", "Recherche"),
        placeholder("library", "Bibliothèque"),
        placeholder("playlist-detail", "Playlist"),
        placeholder("settings", "Profil"),
        {QStringLiteral("rift"), QStringLiteral("RiftScreen"),
         [](const PageContext&) { return std::make_unique<RiftScreenModel>(); }},
        placeholder("player", "Lecteur"),
        placeholder("login", "Connexion"),
    };
    return pages;
}

const PageDefinition* pageFor(const QString& routeName) {
    for (const auto& page : appPages()) {
        if (page.routeName == routeName) {
            return &page;
        }
    }
    return nullptr;
}

PageDefinition routerErrorPage(const QString& message) {
    // The route name is empty because no route stands behind this page; the message is copied into
    // the factory.
    return {QString(), QStringLiteral("RouterErrorPage"), [message](const PageContext& context) {
                return std::make_unique<RouterErrorPageModel>(context.router, message);
            }};
}

}  // namespace vorelune
