/*
 * Turns the router's stack into what the shell's frame shows. The constructor collects the tabs,
 * subscribes to the router and calls follow() once by hand, to pick up a location that is already
 * there. After that follow() keeps location_ up to date, and the selected index and the mini
 * player's visibility are worked out from it on each read.
 */
#include "shared/views/app_shell.h"

#include <exception>

#include "core/navigation/app_routes.h"
#include "core/settings/settings_repository_provider.h"
#include "core/utils/dev_server.h"
#include "shared/views/snack_host.h"
#include "shared/views/view_url.h"

namespace vorelune {

AppShell::AppShell(di::Container& container, std::shared_ptr<AppRouter> router,
                   const ScreenRegistry& screens, QObject* parent)
    : QObject(parent),
      router_(std::move(router)),
      pages_(router_.get()),
      snackHost_(container.read(snackHostProvider)) {
    for (const ScreenRegistration* screen : screens.shellTabs()) {
        destinations_.push_back({screen->tab->label, screen->tab->icon, screen->path});
    }
    connect(router_.get(), &AppRouter::changed, this, &AppShell::follow);
    // Has to come before the mini player's model is made below, as its PageContext receives
    // location_.
    follow();
    try {
        devServer_ = isDevServer(container.read(settingsRepositoryProvider)->serverUrl());
    } catch (const std::exception&) {
        // Settings that cannot be read must not keep the shell from being built.
        devServer_ = false;
    }
    if (const auto& part = screens.miniPlayer()) {
        miniPlayerModel_ = part->makeModel(PageContext{container, router_, {}, location_});
        if (miniPlayerModel_) {
            miniPlayerView_ = viewUrl(part->viewType);
        }
    }
}

AppShell::~AppShell() {
    // The snack host is shared and can outlive the shell, so the space kept for the bottom chrome
    // is given back.
    snackHost_->setBottomInset(0);
}

void AppShell::setBottomChrome(qreal height) {
    snackHost_->setBottomInset(height);
}

void AppShell::follow() {
    // The shell's own location: a page pushed over the whole shell (the
    // login screen) leaves the frame as it was.
    QString location;
    // There is no break: the last shell entry in the stack wins.
    for (const auto& entry : router_->stack()) {
        if (entry.shell) {
            location = entry.page.location;
        }
    }
    if (location.isEmpty() || location == location_) {
        return;
    }
    location_ = location;
    Q_EMIT changed();
}

int AppShell::indexFromLocation(const QString& path) {
    auto startsWith = [&path](const char* prefix) {
        return path.startsWith(QLatin1String(prefix));
    };
    // The numbers returned are positions in destinations_, so they depend on the order of
    // shellTabs().
    if (startsWith(routes::kCatalog) || startsWith(routes::kSearch) ||
        startsWith(routes::kLibrary)) {
        return 1;
    }
    if (startsWith(routes::kPlayer)) {
        return 2;
    }
    if (startsWith(routes::kRift)) {
        return 3;
    }
    if (startsWith(routes::kSettings)) {
        return 4;
    }
    return 0;
}

void AppShell::navigate(int index) {
    if (index < 0 || index >= static_cast<int>(destinations_.size())) {
        return;
    }
    router_->go(destinations_[static_cast<std::size_t>(index)].route);
}

bool AppShell::showMiniPlayer() const {
    return !location_.startsWith(QLatin1String(routes::kPlayer));
}

QVariantList AppShell::destinations() const {
    QVariantList out;
    for (const auto& d : destinations_) {
        out.append(QVariantMap{{QStringLiteral("label"), d.label},
                               {QStringLiteral("icon"), d.icon},
                               {QStringLiteral("route"), d.route}});
    }
    return out;
}

}  // namespace vorelune
