#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>

namespace vorelune {

// Window-size rules shared by every screen; pure functions of the window's
// logical size. QML reaches them through the `Breakpoints` singleton.
class ResponsiveBreakpoints : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Breakpoints)
    QML_SINGLETON

public:
    static constexpr double kDesktopWidth = 1100;
    static constexpr double kRailWidth = 720;
    static constexpr double kExtendedRailWidth = 1080;

    explicit ResponsiveBreakpoints(QObject* parent = nullptr) : QObject(parent) {}

    static bool isDesktopWidth(double width) { return width >= kDesktopWidth; }
    static bool isLandscapeSize(double width, double height) { return width > height; }
    static bool useRailNavigationFor(double width, double height) {
        return width >= kDesktopWidth || (width >= kRailWidth && isLandscapeSize(width, height));
    }
    // The rail shows its labels beside the icons from this width on.
    static bool isRailExtendedWidth(double width) { return width >= kExtendedRailWidth; }

    Q_INVOKABLE bool isDesktop(double width) const { return isDesktopWidth(width); }
    Q_INVOKABLE bool isLandscape(double width, double height) const {
        return isLandscapeSize(width, height);
    }
    Q_INVOKABLE bool useRailNavigation(double width, double height) const {
        return useRailNavigationFor(width, height);
    }
    Q_INVOKABLE bool isRailExtended(double width) const { return isRailExtendedWidth(width); }
};

}  // namespace vorelune
