#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QVariantList>
#include <memory>
#include <vector>

#include "core/navigation/screen_registry.h"
#include "shared/views/page_stack_model.h"

namespace vorelune {

class AppRouter;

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

public:
    AppShell(std::shared_ptr<AppRouter> router, const ScreenRegistry& screens,
             QObject* parent = nullptr);

    // The destination lit for a path: search and library light up "Explorer".
    static int _indexFromLocation(const QString& path);
    // Goes to the route of destination `index`.
    Q_INVOKABLE void _navigate(int index);

    QString location() const { return location_; }
    int selectedIndex() const { return _indexFromLocation(location_); }
    bool showMiniPlayer() const;
    // Each: {label, icon, route}; the icon names an outlined/filled pair of Icon.
    QVariantList destinations() const;
    QString appName() const { return QStringLiteral("Vorelune"); }
    QString tagline() const { return QStringLiteral("Ta musique, partout."); }
    PageStackModel* pages() { return &pages_; }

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
};

}  // namespace vorelune
