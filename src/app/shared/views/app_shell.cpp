#include "shared/views/app_shell.h"

#include <array>

#include "core/navigation/app_router.h"

namespace vorelune {

namespace {

struct Destination {
    const char* label;
    const char* icon;
    const char* route;
};

constexpr std::array<Destination, 5> kDestinations{{
    {"Accueil", "home", routes::kHome},
    {"Explorer", "search", routes::kCatalog},
    {"Lecteur", "play_circle", routes::kPlayer},
    {"Rift", "equalizer", routes::kRift},
    {"Profil", "person", routes::kSettings},
}};

}  // namespace

AppShell::AppShell(std::shared_ptr<AppRouter> router, QObject* parent)
    : QObject(parent), router_(std::move(router)), pages_(router_.get()) {
    connect(router_.get(), &AppRouter::changed, this, &AppShell::follow);
    follow();
}

void AppShell::follow() {
    // The shell's own location: a page pushed over the whole shell (the
    // login screen) leaves the frame as it was.
    QString location;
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

int AppShell::_indexFromLocation(const QString& path) {
    auto startsWith = [&path](const char* prefix) {
        return path.startsWith(QLatin1String(prefix));
    };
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

void AppShell::_navigate(int index) {
    if (index < 0 || index >= static_cast<int>(kDestinations.size())) {
        return;
    }
    router_->go(QString::fromLatin1(kDestinations[index].route));
}

bool AppShell::showMiniPlayer() const {
    return !location_.startsWith(QLatin1String(routes::kPlayer));
}

QVariantList AppShell::destinations() const {
    QVariantList out;
    for (const auto& d : kDestinations) {
        out.append(QVariantMap{{QStringLiteral("label"), QString::fromUtf8(d.label)},
                               {QStringLiteral("icon"), QString::fromLatin1(d.icon)},
                               {QStringLiteral("route"), QString::fromLatin1(d.route)}});
    }
    return out;
}

}  // namespace vorelune
