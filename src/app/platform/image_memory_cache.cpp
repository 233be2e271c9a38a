/*
 * Keeps images in a list ordered by use, with a hash from key to list position, so finding,
 * reordering and removing need no scan. List, hash and bytes_ must change together; evict then
 * drops entries from the back until both limits hold.
 */
#include "platform/image_memory_cache.h"

namespace vorelune {

void ImageMemoryCache::setLimits(int maxEntries, qint64 maxBytes) {
    maxEntries_ = std::max(0, maxEntries);
    maxBytes_ = std::max<qint64>(0, maxBytes);
    evict();
}

void ImageMemoryCache::insert(const QString& key, const QImage& image) {
    // Removing the old entry first keeps its size from being counted twice. It also goes when the
    // new image is too large to keep.
    remove(key);
    const qint64 size = image.sizeInBytes();
    if (size > maxBytes_ || maxEntries_ == 0) {
        return;
    }
    entries_.push_front(Entry{key, image, size});
    index_.insert(key, entries_.begin());
    bytes_ += size;
    evict();
}

std::optional<QImage> ImageMemoryCache::find(const QString& key) {
    auto it = index_.find(key);
    if (it == index_.end()) {
        return std::nullopt;
    }
    // splice moves the node without invalidating iterators, so index_ stays correct.
    entries_.splice(entries_.begin(), entries_, it.value());
    return entries_.front().image;
}

void ImageMemoryCache::remove(const QString& key) {
    auto it = index_.find(key);
    if (it == index_.end()) {
        return;
    }
    bytes_ -= it.value()->bytes;
    entries_.erase(it.value());
    index_.erase(it);
}

void ImageMemoryCache::clear() {
    entries_.clear();
    index_.clear();
    bytes_ = 0;
}

void ImageMemoryCache::evict() {
    while (!entries_.empty() &&
           (static_cast<int>(entries_.size()) > maxEntries_ || bytes_ > maxBytes_)) {
        bytes_ -= entries_.back().bytes;
        index_.remove(entries_.back().key);
        entries_.pop_back();
    }
}

}  // namespace vorelune
