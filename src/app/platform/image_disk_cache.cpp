/*
 * Sets up a size-limited QNetworkDiskCache in the vorelune/images folder under the user's cache
 * location, creating the folder first and throwing when that fails.
 */
#include "platform/image_disk_cache.h"

#include <QDir>
#include <QStandardPaths>
#include <stdexcept>

namespace vorelune {

ImageDiskCache::ImageDiskCache(QObject* parent) : QObject(parent) {
    const QString dir =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
        QStringLiteral("/vorelune/images");
    if (!QDir().mkpath(dir)) {
        throw std::runtime_error("cannot create the image cache folder " + dir.toStdString());
    }
    // Owned through its QObject parent, so it needs no delete.
    cache_ = new QNetworkDiskCache(this);
    cache_->setCacheDirectory(dir);
    cache_->setMaximumCacheSize(kMaxBytes);
}

}  // namespace vorelune
