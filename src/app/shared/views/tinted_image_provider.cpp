#include "shared/views/tinted_image_provider.h"

#include <QPainter>
#include <QQmlEngine>

namespace vorelune {

namespace {

// Tinted images by name and colour; few distinct entries in practice. The
// colour comes from the theme, which the server publishes: the cache starts
// over rather than grow past a handful of them.
constexpr qsizetype kMaxCachedImages = 16;

QHash<QString, QImage>& cache() {
    static QHash<QString, QImage> images;
    return images;
}

}  // namespace

qsizetype TintedImageProvider::cachedCount() {
    return cache().size();
}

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
    if (cache().size() >= kMaxCachedImages) {
        cache().clear();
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
    // However large a view asks for it, a bundled image is drawn no larger
    // than a screen shows it.
    const QSize wanted = requestedSize.boundedTo(QSize(kMaxSide, kMaxSide));
    if (!image.isNull() && wanted.isValid() && !wanted.isEmpty() && wanted != image.size()) {
        image = image.scaled(wanted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

}  // namespace vorelune
