#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <memory>
#include <vector>

#include "core/di/container.h"
#include "core/navigation/screen_registry.h"
#include "shared/views/page_stack_model.h"

namespace vorelune {

class AppRouter;
class SnackHost;

// The frame around the pages of the shell routes: which destination is lit,
// whether the mini player has its place under the page, and the shell's own
// page stack. The destinations are the screens registered with a shell tab;
// the selected one follows the shell's location. Its view is AppShell.qml,
// hence the other name in QML.
class AppShell : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AppShellModel)
    QML_UNCREATABLE("made by the router view")
    Q_PROPERTY(QString location READ location NOTIFY changed)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY changed)
    Q_PROPERTY(bool showMiniPlayer READ showMiniPlayer NOTIFY changed)
    Q_PROPERTY(QVariantList destinations READ destinations CONSTANT)
    Q_PROPERTY(QString appName READ appName CONSTANT)
    Q_PROPERTY(QString tagline READ tagline CONSTANT)
    Q_PROPERTY(vorelune::PageStackModel* pages READ pages CONSTANT)
    Q_PROPERTY(QUrl miniPlayerView READ miniPlayerView CONSTANT)
    Q_PROPERTY(QObject* miniPlayerModel READ miniPlayerModel CONSTANT)
    // The window shows the "DEV" ribbon in its top-start corner: the rail's
    // logo moves down, clear of it.
    Q_PROPERTY(bool devServer READ devServer CONSTANT)

public:
    // The mini player's model, when a feature registered one, is made here
    // once from `container` and lives as long as the shell.
    AppShell(di::Container& container, std::shared_ptr<AppRouter> router,
             const ScreenRegistry& screens, QObject* parent = nullptr);
    ~AppShell() override;

    // The destination lit for a path: search and library light up "Explorer".
    static int indexFromLocation(const QString& path);
    // Goes to the route of destination `index`.
    Q_INVOKABLE void navigate(int index);
    // What the frame covers at the bottom of the page (mini player, bottom
    // bar): the window's snack bar stays above it while the shell is shown.
    Q_INVOKABLE void setBottomChrome(qreal height);

    QString location() const { return location_; }
    int selectedIndex() const { return indexFromLocation(location_); }
    bool showMiniPlayer() const;
    // Each: {label, icon, route}; the icon names an outlined/filled pair of Icon.
    QVariantList destinations() const;
    QString appName() const { return QStringLiteral("Vorelune"); }
    QString tagline() const { return QStringLiteral("Ta musique, partout."); }
    PageStackModel* pages() { return &pages_; }
    // Empty, and no model, when no mini player is registered.
    QUrl miniPlayerView() const { return miniPlayerView_; }
    QObject* miniPlayerModel() const { return miniPlayerModel_.get(); }
    bool devServer() const { return devServer_; }

Q_SIGNALS:
    void changed();

private:
    struct Destination {
        QString label;
        QString icon;
        QString route;
    };

    void follow();

    std::shared_ptr<AppRouter> router_;
    std::vector<Destination> destinations_;
    PageStackModel pages_;
    QString location_;
    QUrl miniPlayerView_;
    std::unique_ptr<QObject> miniPlayerModel_;
    std::shared_ptr<SnackHost> snackHost_;
    bool devServer_ = false;
};

}  // namespace vorelune
