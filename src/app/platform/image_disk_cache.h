#pragma once

#include <QNetworkDiskCache>
#include <QObject>

namespace vorelune {

// The on-disk store of downloaded cover images, keyed by their address. The
// network image view reads through it; it lives in the user's cache folder.
class ImageDiskCache : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxBytes = 200ll << 20;

    // Throws when the cache folder cannot be created.
    explicit ImageDiskCache(QObject* parent = nullptr);

    QNetworkDiskCache* cache() const { return cache_; }
    QString directory() const { return cache_->cacheDirectory(); }

private:
    QNetworkDiskCache* cache_;
};

}  // namespace vorelune
