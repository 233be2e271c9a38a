#pragma once

#include <QObject>
#include <QSizeF>

namespace vorelune {

// Size and pixel density of the screen the main window is on.
class ScreenInfo : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    QSizeF logicalSize() const;
    qreal devicePixelRatio() const;
};

}  // namespace vorelune
