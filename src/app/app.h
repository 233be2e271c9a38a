#pragma once

#include <QColor>
#include <QObject>
#include <QString>

#include "core/di/container.h"
#include "core/di/provider_watcher.h"
#include "core/theme/theme_palette.h"

namespace vorelune {

// Whether a server URL designates a development server: its host is the
// development host of the build, "localhost" or "127.0.0.1".
bool _isDevServer(const QString& serverUrl);

// The root of the app: binds the theme and the development ribbon to the
// window, and keeps the background services alive for the whole run by
// watching them. Its view is VoreluneAppView.qml.
class VoreluneApp : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(int themeMode READ themeMode NOTIFY changed)
    Q_PROPERTY(bool devServer READ devServer NOTIFY changed)
    Q_PROPERTY(QColor accentColor READ accentColor NOTIFY changed)
    Q_PROPERTY(QColor darkBackground READ darkBackground NOTIFY changed)
    Q_PROPERTY(int themeAnimationMs READ themeAnimationMs CONSTANT)

public:
    static constexpr int kThemeAnimationMs = 200;

    explicit VoreluneApp(di::Container& container, QObject* parent = nullptr);

    QString title() const { return QStringLiteral("Vorelune"); }
    // 0 light, 1 dark, 2 system (the order of ThemeMode).
    int themeMode() const { return themeMode_; }
    bool devServer() const { return devServer_; }
    QColor accentColor() const { return QColor::fromRgba(palette_.accent); }
    QColor darkBackground() const { return QColor::fromRgba(palette_.darkBackground); }
    int themeAnimationMs() const { return kThemeAnimationMs; }

Q_SIGNALS:
    void changed();

private:
    void rebuild();

    di::Container& container_;
    di::ProviderWatcher watcher_;
    ThemePalette palette_;
    int themeMode_ = 1;
    bool devServer_ = false;
};

}  // namespace vorelune
