#pragma once

#include <memory>

#include "core/navigation/app_router.h"

namespace vorelune {

// The app's route tree: every path, name and nesting, and which routes the
// shell frames. Each route's screen is registered by its feature.
RouteTable appRouteTable();

// The app's router over appRouteTable(), starting at "/": a user who must
// sign in (flag raised, or no access token) is sent to "/login" from
// anywhere else.
std::shared_ptr<AppRouter> buildAppRouter(bool requireLogin);

namespace routes {
inline constexpr char kSplash[] = "/";
inline constexpr char kHome[] = "/home";
inline constexpr char kCatalog[] = "/catalog";
inline constexpr char kSearch[] = "/search";
inline constexpr char kLibrary[] = "/library";
inline constexpr char kSettings[] = "/settings";
inline constexpr char kRift[] = "/rift";
inline constexpr char kPlayer[] = "/player";
inline constexpr char kLogin[] = "/login";
}  // namespace routes

}  // namespace vorelune
