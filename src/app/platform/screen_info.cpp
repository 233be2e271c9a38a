/*
 * Reads the primary screen afresh on each call, falling back to an invalid size and a ratio of 1.0
 * without one.
 */
#include "platform/screen_info.h"

#include <QGuiApplication>
#include <QScreen>

namespace vorelune {

QSizeF ScreenInfo::logicalSize() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? QSizeF(screen->size()) : QSizeF();
}

qreal ScreenInfo::devicePixelRatio() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

}  // namespace vorelune
