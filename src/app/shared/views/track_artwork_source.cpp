/*
 * Turns the cover inputs of a QML item into an image source and a decode size. The setters store
 * and announce a change at once, but refresh runs only from componentComplete on, so a half-built
 * item requests nothing. refresh works everything out again from the current inputs and emits
 * sourceChanged only when a result differs.
 */
#include "shared/views/track_artwork_source.h"

#include <QQmlEngine>
#include <cmath>

#include "core/images/cover_image_id.h"
#include "core/utils/media_urls.h"

namespace vorelune {

TrackArtworkSource::TrackArtworkSource(QObject* parent) : QObject(parent) {}

QString TrackArtworkSource::coverAddress(const QString& base, const QString& coverFile,
                                         const QString& coverUrl) {
    const QString& raw = !coverFile.isEmpty() ? coverFile : coverUrl;
    return raw.isEmpty() ? QString() : vorelune::coverUrl(base, raw);
}

int TrackArtworkSource::imageSideFor(qreal side, qreal devicePixelRatio) {
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
    // The 1e-6 absorbs floating-point noise before rounding up: a product of 44.0000001 gives 44,
    // not 45.
    const int pixels = static_cast<int>(std::ceil(side * ratio - 1e-6));
    if (pixels <= 0) {
        return 0;
    }
    constexpr int kExactUpTo = 64;
    constexpr int kStep = 32;
    // 64 stays 64, while 65 becomes (65 + 31) / 32 * 32 = 96.
    return pixels <= kExactUpTo ? pixels : (pixels + kStep - 1) / kStep * kStep;
}

template <typename T>
void TrackArtworkSource::set(T& field, const T& value) {
    if (field == value) {
        return;
    }
    field = value;
    Q_EMIT inputsChanged();
    if (complete_) {
        refresh(false);
    }
}

void TrackArtworkSource::setCoverFile(const QString& value) {
    set(coverFile_, value);
}

void TrackArtworkSource::setCoverUrl(const QString& value) {
    set(coverUrl_, value);
}

void TrackArtworkSource::setSide(qreal value) {
    set(side_, value);
}

void TrackArtworkSource::setRadius(qreal value) {
    set(radius_, value);
}

void TrackArtworkSource::setDevicePixelRatio(qreal value) {
    set(devicePixelRatio_, value);
}

void TrackArtworkSource::componentComplete() {
    complete_ = true;
    // Looked up only here: an engine bound later leaves this item on its placeholder.
    context_ = TrackArtworkContext::of(qmlEngine(this));
    if (context_) {
        connect(context_, &TrackArtworkContext::tokenChanged, this, [this] { refresh(true); });
    }
    refresh(false);
}

void TrackArtworkSource::refresh(bool tokenChanged) {
    const QString address =
        context_ ? coverAddress(context_->serverBase(), coverFile_, coverUrl_) : QString();
    const int imageSide = imageSideFor(side_, devicePixelRatio_);
    QString next;
    if (!address.isEmpty() && imageSide > 0) {
        const QUrl url(address, QUrl::TolerantMode);
        // In other cases the old generation is kept, so a resize or a token change does not alter
        // the request of a cover already on disk.
        if (address != address_ || (tokenChanged && !context_->isCached(url))) {
            generation_ = context_->generation();
        }
        // Scales the radius to the decoded image: side 40 at ratio 2 decodes at 96, so radius 8
        // becomes 19.2.
        const double radius = side_ > 0 ? std::max<qreal>(0, radius_) * imageSide / side_ : 0;
        next = coverImageSource({url, radius, generation_});
    }
    address_ = address;
    if (next != source_ || imageSide != imageSide_) {
        source_ = next;
        imageSide_ = imageSide;
        Q_EMIT sourceChanged();
    }
}

}  // namespace vorelune
