#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QPointF>
#include <QQuickPaintedItem>

namespace vorelune {

// A radial gradient filling the item, painted the same under every scene
// graph backend. The centre is in alignment coordinates ((-1, -1) top left,
// (1, 1) bottom right); the radius is a fraction of the shorter side; past
// the radius the outer colour continues.
class RadialBackground : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor innerColor READ innerColor WRITE setInnerColor NOTIFY changed)
    Q_PROPERTY(QColor outerColor READ outerColor WRITE setOuterColor NOTIFY changed)
    Q_PROPERTY(QPointF center READ center WRITE setCenter NOTIFY changed)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)

public:
    explicit RadialBackground(QQuickItem* parent = nullptr);

    void paint(QPainter* painter) override;

    QColor innerColor() const { return inner_; }
    void setInnerColor(const QColor& color);
    QColor outerColor() const { return outer_; }
    void setOuterColor(const QColor& color);
    QPointF center() const { return center_; }
    void setCenter(const QPointF& center);
    qreal radius() const { return radius_; }
    void setRadius(qreal radius);

    // The gradient's centre and radius in item pixels, for a size.
    static QPointF pixelCenter(QPointF alignment, QSizeF size);
    static qreal pixelRadius(qreal radius, QSizeF size);

Q_SIGNALS:
    void changed();

private:
    void touch();

    QColor inner_;
    QColor outer_;
    QPointF center_{0, 0};
    qreal radius_ = 0.5;
};

}  // namespace vorelune
