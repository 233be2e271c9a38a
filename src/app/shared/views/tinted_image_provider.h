#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QQuickImageProvider>
#include <QString>

class QQmlEngine;

namespace vorelune {

// Our bundled images drawn in one colour: the image's alpha is kept and every
// pixel takes the colour, as an icon tint. Image ids are "<name>/<RRGGBB>",
// e.g. "image://tinted/logo/A78BFA"; only the names below are served.
class TintedImageProvider : public QQuickImageProvider {
public:
    static constexpr char kId[] = "tinted";
    // The largest side an image is drawn at, whatever size is asked.
    static constexpr int kMaxSide = 2048;

    TintedImageProvider();

    // Adds the provider to `engine` unless it is there already.
    static void install(QQmlEngine& engine);
    // The image `name` (e.g. "logo") in `color`, or a null image for an
    // unknown name. Results are cached.
    static QImage tinted(const QString& name, const QColor& color);
    // The resource path of a bundled image, or an empty string.
    static QString resourcePath(const QString& name);

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    // Tinted images held in the cache.
    static qsizetype cachedCount();
};

}  // namespace vorelune
