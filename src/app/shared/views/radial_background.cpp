/*
 * Paints a two-colour radial gradient over the whole item, with its geometry worked out from the
 * item's current size on each paint. The setters ignore equal values and otherwise go through
 * touch(), which repaints and notifies.
 */
#include "shared/views/radial_background.h"

#include <QPainter>
#include <QRadialGradient>
#include <algorithm>

namespace vorelune {

RadialBackground::RadialBackground(QQuickItem* parent) : QQuickPaintedItem(parent) {
    // paint() fills the whole item in both of its branches, as opaque painting requires.
    setOpaquePainting(true);
    setAntialiasing(false);
}

// Maps -1..1 to 0..size on each axis: (0, -1) in a 200 × 100 item gives (100, 0).
QPointF RadialBackground::pixelCenter(QPointF alignment, QSizeF size) {
    return {(alignment.x() + 1) / 2 * size.width(), (alignment.y() + 1) / 2 * size.height()};
}

// A radius of 0.5 in a 200 × 100 item gives 50 pixels.
qreal RadialBackground::pixelRadius(qreal radius, QSizeF size) {
    return radius * std::min(size.width(), size.height());
}

void RadialBackground::paint(QPainter* painter) {
    const QSizeF area = size();
    const qreal r = pixelRadius(radius_, area);
    // Also covers an item without a size, whose shorter side is 0.
    if (r <= 0) {
        painter->fillRect(QRectF(QPointF(0, 0), area), outer_);
        return;
    }
    QRadialGradient gradient(pixelCenter(center_, area), r);
    gradient.setColorAt(0, inner_);
    gradient.setColorAt(1, outer_);
    gradient.setSpread(QGradient::PadSpread);
    painter->fillRect(QRectF(QPointF(0, 0), area), gradient);
}

void RadialBackground::touch() {
    update();
    Q_EMIT changed();
}

void RadialBackground::setInnerColor(const QColor& color) {
    if (color != inner_) {
        inner_ = color;
        touch();
    }
}

void RadialBackground::setOuterColor(const QColor& color) {
    if (color != outer_) {
        outer_ = color;
        touch();
    }
}

void RadialBackground::setCenter(const QPointF& center) {
    if (center != center_) {
        center_ = center;
        touch();
    }
}

void RadialBackground::setRadius(qreal radius) {
    if (radius != radius_) {
        radius_ = radius;
        touch();
    }
}

}  // namespace vorelune
