/*
 * Backs the router's error page, whose button leads to the splash route.
 */
#include "shared/views/router_error_page_model.h"

#include "core/navigation/app_routes.h"

namespace vorelune {

RouterErrorPageModel::RouterErrorPageModel(std::shared_ptr<AppRouter> router, QString message,
                                           QObject* parent)
    : QObject(parent), router_(router), message_(std::move(message)) {}

void RouterErrorPageModel::goHome() {
    // The router is held weakly; once it is gone, the button does nothing.
    if (auto router = router_.lock()) {
        router->go(QString::fromLatin1(routes::kSplash));
    }
}

}  // namespace vorelune
