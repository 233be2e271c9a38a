#pragma once

#include <QHash>
#include <QImage>
#include <QString>
#include <list>
#include <optional>

namespace vorelune {

// Decoded images kept in memory for display, least recently used first out,
// bounded both by count and by bytes.
class ImageMemoryCache {
public:
    static constexpr int kDefaultMaxEntries = 1000;
    static constexpr qint64 kDefaultMaxBytes = 100ll << 20;

    void setLimits(int maxEntries, qint64 maxBytes);
    int maxEntries() const { return maxEntries_; }
    qint64 maxBytes() const { return maxBytes_; }

    // An image larger than the byte limit is not kept.
    void insert(const QString& key, const QImage& image);
    std::optional<QImage> find(const QString& key);
    void remove(const QString& key);
    void clear();

    int size() const { return static_cast<int>(entries_.size()); }
    qint64 bytes() const { return bytes_; }

private:
    struct Entry {
        QString key;
        QImage image;
        qint64 bytes;
    };
    void evict();

    int maxEntries_ = kDefaultMaxEntries;
    qint64 maxBytes_ = kDefaultMaxBytes;
    qint64 bytes_ = 0;
    std::list<Entry> entries_;  // most recently used at the front
    QHash<QString, std::list<Entry>::iterator> index_;
};

}  // namespace vorelune
