#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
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

// A destination of the shell's rail and bottom bar. `icon` names an
// outlined/filled pair of the icon library.
struct ShellTab {
    int index = 0;
    QString label;
    QString icon;
};

// One screen, declared by its feature: the route it shows (name and full
// path, as in the route tree), its QML view (a type name of the app's
// module; the view gets the view model as `model` and the router as
// `router`), how its view model is made, and its tab if it is one of the
// shell's destinations.
struct ScreenRegistration {
    QString routeName;
    QString path;
    QString viewType;
    PageModelFactory makeModel;
    std::optional<ShellTab> tab;
};

// A view of the shell's own frame that a feature provides (the mini player
// under the pages): its QML view (given the view model as `model`) and how
// the shell makes its view model, once per shell. The context's params are
// empty and its location the shell's at that moment.
struct ShellPart {
    QString viewType;
    PageModelFactory makeModel;
};

// Every screen of the app, filled once at start-up by the features.
class ScreenRegistry {
public:
    // Throws std::logic_error for a route name or a tab index already taken.
    void add(ScreenRegistration screen);
    // The screen of a route name, or null.
    const ScreenRegistration* find(const QString& routeName) const;
    // In registration order.
    const std::vector<ScreenRegistration>& screens() const { return screens_; }
    // The shell's destinations, by tab index.
    std::vector<const ScreenRegistration*> shellTabs() const;

    // What does not agree with the route tree, one line each: a screen whose
    // route is not in the tree or whose path is not that route's, a tab on a
    // route outside the shell, a gap in the tab indices, a route without a
    // screen. Empty when everything agrees.
    QStringList mismatches(const RouteTable& routes) const;

    // The mini player of the shell; throws std::logic_error when one is
    // already set.
    void setMiniPlayer(ShellPart part);
    const std::optional<ShellPart>& miniPlayer() const { return miniPlayer_; }

private:
    std::vector<ScreenRegistration> screens_;
    std::optional<ShellPart> miniPlayer_;
};

}  // namespace vorelune
