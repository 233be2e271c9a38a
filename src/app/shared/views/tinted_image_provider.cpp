#include "shared/views/tinted_image_provider.h"

#include <QPainter>
#include <QQmlEngine>

namespace vorelune {

namespace {

// Tinted images by name, colour and size; few distinct entries in practice.
QHash<QString, QImage>& cache() {
    static QHash<QString, QImage> images;
    return images;
}

}  // namespace

TintedImageProvider::TintedImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

void TintedImageProvider::install(QQmlEngine& engine) {
    if (!engine.imageProvider(QLatin1String(kId))) {
        engine.addImageProvider(QLatin1String(kId), new TintedImageProvider);
    }
}

QString TintedImageProvider::resourcePath(const QString& name) {
    if (name == QLatin1String("logo")) {
        return QStringLiteral(":/assets/images/logo_vorelune.png");
    }
    return {};
}

QImage TintedImageProvider::tinted(const QString& name, const QColor& color) {
    const QString path = resourcePath(name);
    if (path.isEmpty() || !color.isValid()) {
        return {};
    }
    const QString key = name + QLatin1Char('/') + color.name(QColor::HexArgb);
    auto found = cache().constFind(key);
    if (found != cache().constEnd()) {
        return *found;
    }
    QImage image(path);
    if (image.isNull()) {
        return {};
    }
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    cache().insert(key, image);
    return image;
}

QImage TintedImageProvider::requestImage(const QString& id, QSize* size,
                                         const QSize& requestedSize) {
    const QString name = id.section(QLatin1Char('/'), 0, 0);
    const QColor color = QColor::fromString(QLatin1Char('#') + id.section(QLatin1Char('/'), 1, 1));
    QImage image = tinted(name, color);
    if (size) {
        *size = image.size();
    }
    if (!image.isNull() && requestedSize.isValid() && !requestedSize.isEmpty() &&
        requestedSize != image.size()) {
        image = image.scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

}  // namespace vorelune
