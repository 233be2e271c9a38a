/*
 * Builds the fixed route tree and a router over it that starts at the splash route. The redirect
 * rule captures requireLogin by value, so a router keeps the answer it was built with and a change
 * of sign-in state needs a new router.
 */
#include "core/navigation/app_routes.h"

#include <utility>

namespace vorelune {

RouteTable appRouteTable() {
    RouteTable table;
    table.before = {{QStringLiteral("/"), QStringLiteral("splash"), {}}};
    // Child paths carry no leading slash because they are joined to the parent's: "album/:id"
    // under "/catalog" becomes "/catalog/album/:id".
    table.shell = {
        {QStringLiteral("/home"), QStringLiteral("home"), {}},
        {QStringLiteral("/catalog"),
         QStringLiteral("catalog"),
         {{QStringLiteral(":id"), QStringLiteral("track-detail"), {}},
          {QStringLiteral("album/:id"), QStringLiteral("album-detail"), {}}}},
        {QStringLiteral("/search"), QStringLiteral("search"), {}},
        {QStringLiteral("/library"),
         QStringLiteral("library"),
         {{QStringLiteral("playlist/:id"), QStringLiteral("playlist-detail"), {}}}},
        {QStringLiteral("/settings"), QStringLiteral("settings"), {}},
        {QStringLiteral("/rift"), QStringLiteral("rift"), {}},
        {QStringLiteral("/player"), QStringLiteral("player"), {}},
    };
    table.after = {{QStringLiteral("/login"), QStringLiteral("login"), {}}};
    return table;
}

std::shared_ptr<AppRouter> buildAppRouter(bool requireLogin) {
    RedirectRule redirect = [requireLogin](const QString& location) -> std::optional<QString> {
        // Comparing the path alone lets "/login?x=1" count as the login page. Without this
        // exemption "/login" would redirect to itself until the redirect limit ends in the error
        // page.
        if (requireLogin && locationPath(location) != QLatin1String(routes::kLogin)) {
            return QString::fromLatin1(routes::kLogin);
        }
        return std::nullopt;
    };
    return std::make_shared<AppRouter>(appRouteTable(), std::move(redirect),
                                       QString::fromLatin1(routes::kSplash));
}

}  // namespace vorelune
