#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "core/di/provider.h"
#include "core/http/cancel_token.h"
#include "core/utils/unimplemented_error.h"

namespace vorelune {

// Request headers of one cover request.
using CoverHeaders = QList<QPair<QByteArray, QByteArray>>;
// The headers for a request to an address, asked again for every address a
// cover is fetched from (redirect targets included), when it is requested.
using CoverHeadersRule = std::function<CoverHeaders(const QUrl&)>;

// A cover that could not be had: a failed or refused request, an answer that
// is not a success, a body that is not an image, or a cancelled fetch. The
// message never carries request headers.
struct CoverLoadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Cover art for the views: encoded images kept on disk under their address and
// fetched over HTTP when absent, and decoded images kept in memory for display.
// Lives on the event loop's thread.
class CoverImageCache : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The encoded image at `url`: from the disk cache when it holds the
    // address, else over HTTP with the headers `headers` gives. Throws
    // CoverLoadError. Concurrent fetches of one address with the same headers
    // share one request; it is abandoned once every caller has cancelled.
    virtual QCoro::Task<QByteArray> fetch(QUrl url, CoverHeadersRule headers,
                                          std::shared_ptr<CancelToken> cancel = nullptr) = 0;
    // Whether the disk cache holds an image for the address.
    virtual bool isCached(const QUrl& url) const = 0;

    // Decoded images, under a key the caller makes (address and size).
    virtual std::optional<QImage> findDecoded(const QString& key) = 0;
    virtual void keepDecoded(const QString& key, const QImage& image) = 0;
};

// The platform's cover cache, which start-up installs as an override.
inline const di::Provider<std::shared_ptr<CoverImageCache>> coverImageCacheProvider{
    [](di::Ref&) -> std::shared_ptr<CoverImageCache> {
        throw UnimplementedError(
            "coverImageCacheProvider must be overridden in main with the cover cache plug-in's "
            "service");
    },
    {.name = "coverImageCacheProvider"}};

}  // namespace vorelune
