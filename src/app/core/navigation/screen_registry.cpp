/*
 * Holds the registered screens in one list and answers lookups by scanning it. Registration
 * rejects duplicate route names and tab indices at once, while agreement with the route tree is
 * checked separately by mismatches(), which collects problems as text instead of throwing. Lookups
 * hand out pointers into the list, so a later add() can leave them dangling when the vector grows.
 */
#include "core/navigation/screen_registry.h"

#include <algorithm>
#include <stdexcept>

namespace vorelune {

// Both checks run before the screen is stored, so a throw leaves the registry as it was.
void ScreenRegistry::add(ScreenRegistration screen) {
    if (find(screen.routeName)) {
        throw std::logic_error("a screen is already registered for route " +
                               screen.routeName.toStdString());
    }
    // Only a clash of indices is refused here. Tabs may arrive in any order, so a gap can still be
    // filled by a later screen and is left to mismatches().
    if (screen.tab) {
        for (const ScreenRegistration* other : shellTabs()) {
            if (other->tab->index == screen.tab->index) {
                throw std::logic_error("shell tab " + std::to_string(screen.tab->index) +
                                       " is already taken by route " +
                                       other->routeName.toStdString());
            }
        }
    }
    screens_.push_back(std::move(screen));
}

void ScreenRegistry::setMiniPlayer(ShellPart part) {
    if (miniPlayer_) {
        throw std::logic_error("the shell's mini player is already registered");
    }
    miniPlayer_ = std::move(part);
}

const ScreenRegistration* ScreenRegistry::find(const QString& routeName) const {
    for (const auto& screen : screens_) {
        if (screen.routeName == routeName) {
            return &screen;
        }
    }
    return nullptr;
}

std::vector<const ScreenRegistration*> ScreenRegistry::shellTabs() const {
    std::vector<const ScreenRegistration*> tabs;
    for (const auto& screen : screens_) {
        if (screen.tab) {
            tabs.push_back(&screen);
        }
    }
    // The comparator may dereference tab because only screens that have one were collected. add()
    // keeps the indices unique, so the order does not depend on registration order.
    std::sort(tabs.begin(), tabs.end(),
              [](const auto* a, const auto* b) { return a->tab->index < b->tab->index; });
    return tabs;
}

QStringList ScreenRegistry::mismatches(const RouteTable& routes) const {
    QStringList out;
    const std::vector<RouteEntry> entries = routeEntries(routes);
    auto entryOf = [&entries](const QString& name) -> const RouteEntry* {
        for (const auto& entry : entries) {
            if (entry.name == name) {
                return &entry;
            }
        }
        return nullptr;
    };
    for (const auto& screen : screens_) {
        const RouteEntry* entry = entryOf(screen.routeName);
        if (!entry) {
            out.append(QStringLiteral("screen %1: no such route").arg(screen.routeName));
            // Without a route there is no path or shell flag to compare with, so the remaining
            // checks are skipped for this screen.
            continue;
        }
        if (entry->path != screen.path) {
            out.append(QStringLiteral("screen %1: path %2, the route's is %3")
                           .arg(screen.routeName, screen.path, entry->path));
        }
        if (screen.tab && !entry->shell) {
            out.append(QStringLiteral("screen %1: a tab on a route outside the shell")
                           .arg(screen.routeName));
        }
    }
    const auto tabs = shellTabs();
    // With sorted, unique indices, each tab's index must equal its position. Indices 0, 2, 3 give
    // two lines, for 2 and for 3, since every tab after the gap is shifted.
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        if (tabs[i]->tab->index != static_cast<int>(i)) {
            out.append(QStringLiteral("shell tab %1 of screen %2: tabs must be numbered from 0 "
                                      "without gaps")
                           .arg(tabs[i]->tab->index)
                           .arg(tabs[i]->routeName));
        }
    }
    // The opposite direction of the first loop: routes that no screen claims.
    for (const auto& entry : entries) {
        if (!find(entry.name)) {
            out.append(QStringLiteral("route %1 (%2): no screen").arg(entry.name, entry.path));
        }
    }
    return out;
}

}  // namespace vorelune
