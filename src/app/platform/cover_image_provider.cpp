#include "platform/cover_image_provider.h"

#include <qcoro/qcorotask.h>

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickTextureFactory>
#include <QThread>
#include <algorithm>
#include <cmath>

namespace vorelune {

namespace {

// What a cover may take once decoded, whatever the view asks: about 5,800 ×
// 5,800 pixels at four bytes each. A larger picture is refused before it is
// decoded (Qt's own limit is process-wide, and higher).
constexpr qint64 kMaxCoverBytes = 128ll << 20;
// Cropping to fill the box keeps at least a quarter of the picture along its
// long side; a picture more elongated than that is fitted inside the box.
constexpr double kMaxCropFactor = 4.0;

// Bytes of a decoded image of `size`. Anything is counted at four bytes a
// pixel at least: scaling converts narrower formats to 32 bits.
qint64 decodedBytes(QSize size, QImage::Format format) {
    const int bits = std::max(32, int(QImage::toPixelFormat(format).bitsPerPixel()));
    return qint64(size.width()) * qint64(size.height()) * (bits / 8);
}

// How a picture of `size` sits in `box`: scaled to cover it (the overflow is
// cut off later) when that keeps enough of it and stays within the memory a
// cover may take, otherwise scaled to fit inside it. `fitted` says which.
QSize placedSize(QSize size, QSize box, bool* fitted) {
    const double sx = double(box.width()) / size.width();
    const double sy = double(box.height()) / size.height();
    const double covering = std::max(sx, sy);
    const double fitting = std::min(sx, sy);
    const double coveringPixels = covering * size.width() * covering * size.height();
    *fitted = covering > kMaxCropFactor * fitting || coveringPixels * 4 > double(kMaxCoverBytes);
    if (!*fitted) {
        return size.scaled(box, Qt::KeepAspectRatioByExpanding);
    }
    return QSize(std::clamp(int(std::lround(size.width() * fitting)), 1, box.width()),
                 std::clamp(int(std::lround(size.height() * fitting)), 1, box.height()));
}

}  // namespace

QImage decodeCover(const QByteArray& bytes, const QSize& box, double radius) {
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) {
        return {};
    }
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // The header tells the size; a picture that does not, or is too large, is
    // not decoded at all.
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty() ||
        decodedBytes(stored, reader.imageFormat()) > kMaxCoverBytes) {
        return {};
    }
    const bool boxed = box.width() > 0 && box.height() > 0;
    // Placement is decided on the picture as shown (a quarter turn swaps its
    // sides); the reader scales before it turns.
    const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    const QSize shown = turned ? stored.transposed() : stored;
    bool fitted = false;
    if (boxed) {
        const QSize placed = placedSize(shown, box, &fitted);
        if (placed.width() < shown.width() && placed.height() < shown.height()) {
            reader.setScaledSize(turned ? placed.transposed() : placed);
        }
    }
    QImage image = reader.read();
    if (image.isNull() || !boxed) {
        return image;
    }
    if (image.size() != box) {
        const QSize placed = placedSize(image.size(), box, &fitted);
        if (placed != image.size()) {
            image = image.scaled(placed, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        if (fitted) {
            // Centred on a transparent ground the size of the box.
            QImage framed(box, QImage::Format_ARGB32_Premultiplied);
            framed.fill(Qt::transparent);
            QPainter painter(&framed);
            painter.drawImage(
                QPoint((box.width() - image.width()) / 2, (box.height() - image.height()) / 2),
                image);
            painter.end();
            image = std::move(framed);
        } else {
            const QPoint corner((image.width() - box.width()) / 2,
                                (image.height() - box.height()) / 2);
            image = image.copy(QRect(corner, box));
        }
    }
    if (radius <= 0) {
        return image;
    }
    QImage rounded(box, QImage::Format_ARGB32_Premultiplied);
    rounded.fill(Qt::transparent);
    QPainter painter(&rounded);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(image));
    painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(box)), radius, radius);
    painter.end();
    return rounded;
}

QString decodedCoverKey(const QUrl& address, const QSize& box, double radius) {
    return QStringLiteral("%1@%2x%3r%4")
        .arg(address.toString(QUrl::FullyEncoded))
        .arg(box.width())
        .arg(box.height())
        .arg(radius, 0, 'g', 6);
}

CoverImageResponse::CoverImageResponse(QPointer<CoverImageCache> cache, CoverHeadersRule headers,
                                       std::optional<CoverImageRequest> request, QSize box)
    : cache_(std::move(cache)),
      headers_(std::move(headers)),
      request_(std::move(request)),
      box_(box) {}

void CoverImageResponse::start() {
    if (finished_) {
        return;
    }
    if (!request_) {
        finish({}, {}, QStringLiteral("malformed cover id"));
        return;
    }
    if (!cache_) {
        finish({}, {}, QStringLiteral("no cover cache"));
        return;
    }
    if (std::optional<QImage> image =
            cache_->findDecoded(decodedCoverKey(request_->address, box_, request_->radius))) {
        finish({}, *image, {});
        return;
    }
    // The response may be gone (cancelled, then deleted by the reader) by the
    // time the cover arrives.
    [](QPointer<CoverImageResponse> self, QPointer<CoverImageCache> cache, QUrl url,
       CoverHeadersRule headers, std::shared_ptr<CancelToken> cancel) -> QCoro::Task<> {
        QByteArray bytes;
        QString error;
        try {
            bytes = co_await cache->fetch(url, headers, cancel);
        } catch (const CoverLoadError& failure) {
            error = QString::fromUtf8(failure.what());
        }
        if (self) {
            self->finish(bytes, {}, error);
        }
    }(this, cache_, request_->address, headers_, cancel_);
}

void CoverImageResponse::finish(QByteArray encoded, QImage decoded, QString error) {
    if (finished_) {
        return;
    }
    finished_ = true;
    encoded_ = std::move(encoded);
    decoded_ = std::move(decoded);
    error_ = std::move(error);
    Q_EMIT finished();
}

void CoverImageResponse::cancel() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            cancel_->cancel();
            finish({}, {}, QStringLiteral("cancelled"));
        },
        Qt::QueuedConnection);
}

void CoverImageResponse::decodeOnce() const {
    std::call_once(decoded_once_, [this] {
        if (!error_.isEmpty() || !decoded_.isNull()) {
            return;
        }
        decoded_ = decodeCover(encoded_, box_, request_->radius);
        if (decoded_.isNull()) {
            decodeError_ = QStringLiteral("the cover could not be decoded");
            return;
        }
        // Kept for the next view that shows this cover at this size; the
        // cache is only touched on its own thread.
        auto* self = const_cast<CoverImageResponse*>(this);
        QMetaObject::invokeMethod(
            self,
            [self, key = decodedCoverKey(request_->address, box_, request_->radius),
             image = decoded_] {
                if (self->cache_) {
                    self->cache_->keepDecoded(key, image);
                }
            },
            Qt::QueuedConnection);
    });
}

QString CoverImageResponse::errorString() const {
    if (!finished_) {
        return {};
    }
    if (!error_.isEmpty()) {
        return error_;
    }
    decodeOnce();
    return decodeError_;
}

QQuickTextureFactory* CoverImageResponse::textureFactory() const {
    decodeOnce();
    return decoded_.isNull() ? nullptr : QQuickTextureFactory::textureFactoryForImage(decoded_);
}

CoverImageProvider::CoverImageProvider(CoverImageCache* cache, CoverHeadersRule headers)
    : cache_(cache), headers_(std::move(headers)) {}

void CoverImageProvider::install(QQmlEngine& engine, CoverImageCache* cache,
                                 CoverHeadersRule headers) {
    if (!engine.imageProvider(QLatin1String(kCoverImageProviderId))) {
        engine.addImageProvider(QLatin1String(kCoverImageProviderId),
                                new CoverImageProvider(cache, std::move(headers)));
    }
}

QQuickImageResponse* CoverImageProvider::requestImageResponse(const QString& id,
                                                              const QSize& requestedSize) {
    auto* response = new CoverImageResponse(cache_, headers_, coverImageRequest(id), requestedSize);
    // The reader connects to finished() only after this returns, and a
    // response that finishes in between is then reported to it twice (the
    // second time after it deleted the response). So the response starts
    // from the reader's own event loop, once the reader holds it. It is then
    // fetched on the cache's thread; the reader still gets finished() queued
    // and deletes the response there with deleteLater().
    QThread* fetchThread = cache_ ? cache_->thread() : nullptr;
    QMetaObject::invokeMethod(
        response,
        [response, fetchThread] {
            if (fetchThread) {
                response->moveToThread(fetchThread);
            }
            QMetaObject::invokeMethod(
                response, [response] { response->start(); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return response;
}

}  // namespace vorelune
