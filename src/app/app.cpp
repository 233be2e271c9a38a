#include "app.h"

#include <QGuiApplication>
#include <QPalette>
#include <QUrl>

#include "core/audio/session_reconnect.h"
#include "core/navigation/app_router_provider.h"
#include "core/session/session_controller.h"
#include "core/settings/settings_repository_provider.h"
#include "core/theme/theme_provider.h"
#include "core/utils/dev_server.h"
#include "features/player/providers/playback_failure_notice.h"
#include "features/rift/providers/rift_controller.h"

namespace vorelune {

VoreluneApp::VoreluneApp(di::Container& container, std::shared_ptr<const ScreenRegistry> screens,
                         QObject* parent)
    : QObject(parent),
      container_(container),
      screens_(std::move(screens)),
      watcher_(container),
      dialogHost_(container.read(dialogHostProvider)),
      snackHost_(container.read(snackHostProvider)),
      shortcuts_(std::make_unique<KeyboardShortcuts>(container)) {
    // Background services without a screen of their own are watched here so
    // they start with the app and live as long as it does; each is added to
    // the watch list below as it exists (session keep-alive, shared-session
    // synchronisation, session reconnect, playback failures, router, palette,
    // theme mode).
    watcher_.watch(sessionKeepAliveProvider);
    watcher_.watch(sessionReconnectProvider);
    watcher_.watch(riftPlaybackSyncProvider);
    watcher_.watch(playbackFailureNoticeProvider);
    watcher_.watch(settingsRepositoryProvider);
    watcher_.watch(themeControllerProvider);
    watcher_.watch(themeModeProvider);
    watcher_.watch(appRouterProvider,
                   [this](const std::shared_ptr<AppRouter>& router) { showRouter(router); });
    connect(&watcher_, &di::ProviderWatcher::changed, this, &VoreluneApp::rebuild);
    rebuild();
}

VoreluneApp::~VoreluneApp() {
    delete retiredView_.data();
}

void VoreluneApp::showRouter(const std::shared_ptr<AppRouter>& router) {
    if (routerView_ && routerView_->router() == router) {
        return;
    }
    // The old pages' views still point at their view models: those go once
    // the views have been removed.
    std::unique_ptr<RouterView> previous = std::move(routerView_);
    routerView_ = std::make_unique<RouterView>(container_, router, screens_);
    Q_EMIT routerChanged();
    if (previous) {
        delete retiredView_.data();
        retiredView_ = previous.release();
        retiredView_->deleteLater();
    }
}

void VoreluneApp::bindTheme(ThemeState* state) {
    themeState_ = state;
    if (themeState_) {
        themeState_->apply(theme_);
    }
}

void VoreluneApp::rebuild() {
    const auto settings = container_.read(settingsRepositoryProvider);
    // The ribbon follows the stored server URL whenever the root rebuilds; a
    // change of the URL alone does not rebuild it.
    devServer_ = isDevServer(settings->serverUrl());
    const ThemeMode mode = container_.read(themeModeProvider);
    themeMode_ = static_cast<int>(mode);
    palette_ = container_.read(themeControllerProvider);
    // Qt 6.4 has no colour-scheme query: the platform palette tells whether
    // the desktop is dark.
    const bool systemDark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    const bool dark = mode == ThemeMode::dark || (mode == ThemeMode::system && systemDark);
    theme_ = dark ? AppTheme::dark(palette_) : AppTheme::light();
    if (themeState_) {
        themeState_->apply(theme_);
    }
    Q_EMIT changed();
}

}  // namespace vorelune
