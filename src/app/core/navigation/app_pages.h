#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <vector>

#include "core/di/container.h"
#include "core/navigation/app_router.h"

namespace vorelune {

// What a page's view model is made from: the container it reads providers
// from, the router it navigates with, the route's parameters (path "id",
// then the query) and the location it matched.
struct PageContext {
    di::Container& container;
    std::shared_ptr<AppRouter> router;
    QVariantMap params;
    QString location;
};

using PageModelFactory = std::function<std::unique_ptr<QObject>(const PageContext&)>;

// One row of the page table: the QML view of a route (a type name of the app's
// module, e.g. "RiftScreen") and how its view model is made. The view gets the
// view model as its required property `model` and the router as `router`.
struct PageDefinition {
    QString routeName;
    QString viewType;
    PageModelFactory makeModel;
};

// Every route's page, in route table order.
const std::vector<PageDefinition>& appPages();
// The page of a route name, or null.
const PageDefinition* pageFor(const QString& routeName);
// The router's own page for a location it cannot show (`message` says why).
PageDefinition routerErrorPage(const QString& message);

}  // namespace vorelune
