#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

#include "core/di/container.h"
#include "core/di/provider_watcher.h"
#include "core/navigation/screen_registry.h"
#include "core/settings/theme_mode.h"
#include "core/theme/theme_palette.h"
#include "core/utils/dev_server.h"
#include "keyboard_shortcuts.h"
#include "shared/theme/app_theme.h"
#include "shared/theme/theme_state.h"
#include "shared/views/dialog_host.h"
#include "shared/views/router_view.h"
#include "shared/views/snack_host.h"

namespace vorelune {

// The root of the app: binds the theme and the development ribbon to the
// window, shows the router's pages, and keeps the background services alive
// for the whole run by watching them. Its view is VoreluneAppView.qml.
class VoreluneApp : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the entry point")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(int themeMode READ themeMode NOTIFY changed)
    Q_PROPERTY(bool devServer READ devServer NOTIFY changed)
    // Whether the dark theme is the one shown (the mode, or the system's
    // choice when the mode follows it).
    Q_PROPERTY(bool darkActive READ darkActive NOTIFY changed)
    Q_PROPERTY(QColor accentColor READ accentColor NOTIFY changed)
    Q_PROPERTY(QColor pageBackground READ pageBackground NOTIFY changed)
    Q_PROPERTY(int themeAnimationMs READ themeAnimationMs CONSTANT)
    // The current router's pages; replaced (navigation starts again at "/")
    // whenever the router is rebuilt.
    Q_PROPERTY(vorelune::RouterView* routerView READ routerView NOTIFY routerChanged)
    // The dialogs shown over the whole window.
    Q_PROPERTY(vorelune::DialogHost* dialogHost READ dialogHost CONSTANT)
    // The snack bar over whatever page is shown.
    Q_PROPERTY(vorelune::SnackHost* snackHost READ snackHost CONSTANT)
    Q_PROPERTY(vorelune::KeyboardShortcuts* shortcuts READ shortcuts CONSTANT)

public:
    static constexpr int kThemeAnimationMs = 200;

    // `screens` are the pages the routers show (appScreens() in the app).
    VoreluneApp(di::Container& container, std::shared_ptr<const ScreenRegistry> screens,
                QObject* parent = nullptr);
    ~VoreluneApp() override;

    QString title() const { return QStringLiteral("Vorelune"); }
    // 0 light, 1 dark, 2 system (the order of ThemeMode).
    int themeMode() const { return themeMode_; }
    bool devServer() const { return devServer_; }
    bool darkActive() const { return theme_.scheme.dark; }
    QColor accentColor() const { return theme_.scheme.primary; }
    QColor pageBackground() const { return theme_.pageBackground; }
    // The theme shown: the light one, or the dark one of the current palette.
    const AppThemeData& theme() const { return theme_; }
    // Keeps the views' Theme singleton (of the root view's engine) in step.
    void bindTheme(ThemeState* state);
    int themeAnimationMs() const { return kThemeAnimationMs; }
    RouterView* routerView() const { return routerView_.get(); }
    DialogHost* dialogHost() const { return dialogHost_.get(); }
    SnackHost* snackHost() const { return snackHost_.get(); }
    KeyboardShortcuts* shortcuts() const { return shortcuts_.get(); }

Q_SIGNALS:
    void changed();
    void routerChanged();

private:
    void rebuild();
    void showRouter(const std::shared_ptr<AppRouter>& router);

    di::Container& container_;
    std::shared_ptr<const ScreenRegistry> screens_;
    di::ProviderWatcher watcher_;
    ThemePalette palette_;
    int themeMode_ = 1;
    AppThemeData theme_;
    QPointer<ThemeState> themeState_;
    bool devServer_ = false;
    std::shared_ptr<DialogHost> dialogHost_;
    std::shared_ptr<SnackHost> snackHost_;
    std::unique_ptr<RouterView> routerView_;
    // The previous router's pages, until the event loop has removed their views.
    QPointer<RouterView> retiredView_;
    std::unique_ptr<KeyboardShortcuts> shortcuts_;
};

}  // namespace vorelune
