/*
 * Builds the registration of a route whose page shows nothing but a title.
 */
#include "shared/views/placeholder_page_model.h"

namespace vorelune {

ScreenRegistration placeholderScreen(QString routeName, QString path, QString title,
                                     std::optional<ShellTab> tab) {
    return {std::move(routeName), std::move(path), QStringLiteral("PlaceholderPage"),
            [title = std::move(title)](const PageContext&) {
                // The title is copied, not moved, so the factory can make several pages.
                return std::make_unique<PlaceholderPageModel>(title);
            },
            std::move(tab)};
}

}  // namespace vorelune
