#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QQuickAsyncImageProvider>
#include <QSize>
#include <memory>
#include <mutex>

#include "core/images/cover_image_cache.h"
#include "core/images/cover_image_id.h"

class QQmlEngine;

namespace vorelune {

// The image a cover view shows, from the encoded cover: scaled to cover
// `box` (device pixels) and centred, the overflow cut off, the corners
// rounded with `radius`. A cover more than four times as elongated as the box
// (or whose covering scale would take too much memory) is fitted inside the
// box instead, centred on a transparent ground. An empty box keeps the
// image's size, and a radius of 0 its corners. Large images are decoded at a
// reduced size (JPEG decodes straight to it), so a row's cover never holds a
// full-size picture. Null when `bytes` is not an image, does not give its
// size, or would take more than 128 MiB decoded.
QImage decodeCover(const QByteArray& bytes, const QSize& box, double radius);

// The key under which a decoded cover is kept in memory.
QString decodedCoverKey(const QUrl& address, const QSize& box, double radius);

// One request of the cover provider. It lives on the cache's thread, where
// the cover is fetched; the image reader's thread decodes it when it takes
// the result, so decoding never holds up the views.
class CoverImageResponse : public QQuickImageResponse {
    Q_OBJECT
public:
    CoverImageResponse(QPointer<CoverImageCache> cache, CoverHeadersRule headers,
                       std::optional<CoverImageRequest> request, QSize box);

    QString errorString() const override;
    QQuickTextureFactory* textureFactory() const override;
    // Called on the reader's thread when the view no longer needs the image.
    void cancel() override;

    // Runs on the cache's thread, queued by the provider.
    void start();

private:
    void finish(QByteArray encoded, QImage decoded, QString error);
    void decodeOnce() const;

    QPointer<CoverImageCache> cache_;
    CoverHeadersRule headers_;
    std::optional<CoverImageRequest> request_;
    QSize box_;
    std::shared_ptr<CancelToken> cancel_ = std::make_shared<CancelToken>();
    bool finished_ = false;
    // Written before finished() on the cache's thread, read after it.
    QByteArray encoded_;
    QString error_;
    mutable std::once_flag decoded_once_;
    mutable QImage decoded_;
    mutable QString decodeError_;
};

// Covers for QML: "image://cover/..." sources (see coverImageSource) are
// fetched through `cache` with the headers `headers` gives for each address,
// decoded at the size the view asks for, and kept in the cache's memory.
// Failures leave the view's placeholder in place and are reported nowhere else.
class CoverImageProvider : public QQuickAsyncImageProvider {
public:
    CoverImageProvider(CoverImageCache* cache, CoverHeadersRule headers);

    // Adds a provider to `engine` unless it has one.
    static void install(QQmlEngine& engine, CoverImageCache* cache, CoverHeadersRule headers);

    // Called on the image reader's thread.
    QQuickImageResponse* requestImageResponse(const QString& id,
                                              const QSize& requestedSize) override;

private:
    // Made on the cache's thread, only copied here.
    QPointer<CoverImageCache> cache_;
    CoverHeadersRule headers_;
};

}  // namespace vorelune
