#pragma once

#include <QHash>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>
#include <memory>

#include "core/images/cover_image_cache.h"

class QNetworkDiskCache;
class QNetworkReply;

namespace vorelune {

class ImageMemoryCache;

// One request for a cover that several callers may wait on.
class CoverFetch : public QObject {
    Q_OBJECT
public:
    struct Outcome {
        bool done = false;
        QByteArray body;
        QString error;  // empty: `body` is the image
    };

    using QObject::QObject;

    std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();
    // Callers still waiting; the request is abandoned when none is left.
    int interest = 0;
    bool abandoned = false;
    QPointer<QNetworkReply> reply;

    void abandon();

Q_SIGNALS:
    void finished();
};

// The platform's cover cache: its own network access manager with a disk
// cache under `directory`, keyed by address. An address held on disk is
// served from there without asking the server again, unless the server gave
// it an expiry that has passed: then it is revalidated (conditional request),
// and kept when the server cannot be reached. Answers that are not a success
// or not an image are not kept. Redirects are followed here so that each
// address gets the headers the rule gives for it.
class NetworkCoverImageCache final : public CoverImageCache {
    Q_OBJECT
public:
    static constexpr qint64 kMaxDiskBytes = 200ll << 20;
    static constexpr qint64 kMaxImageBytes = 20ll << 20;
    static constexpr int kTransferTimeoutMs = 30'000;
    static constexpr int kMaxRedirects = 5;

    // The app's cache folder, "covers" in the platform's cache location.
    static QString defaultDirectory();

    explicit NetworkCoverImageCache(const QString& directory = defaultDirectory(),
                                    QObject* parent = nullptr);
    ~NetworkCoverImageCache() override;

    // Where decoded images are kept (the window's image cache, with its
    // limits); none: nothing is kept. It must outlive this cache's use.
    void setMemoryCache(ImageMemoryCache* memory) { memory_ = memory; }

    QCoro::Task<QByteArray> fetch(QUrl url, CoverHeadersRule headers,
                                  std::shared_ptr<CancelToken> cancel = nullptr) override;
    bool isCached(const QUrl& url) const override;
    std::optional<QImage> findDecoded(const QString& key) override;
    void keepDecoded(const QString& key, const QImage& image) override;

    QNetworkDiskCache& diskCache() const { return *disk_; }

private:
    static QCoro::Task<> run(QPointer<NetworkCoverImageCache> self, QPointer<CoverFetch> flight,
                             QString key, QUrl url, CoverHeadersRule headers);
    QCoro::Task<QByteArray> download(QPointer<CoverFetch> flight, QUrl url,
                                     CoverHeadersRule headers);
    QNetworkRequest::CacheLoadControl loadControl(const QUrl& url) const;

    QNetworkAccessManager network_;
    QNetworkDiskCache* disk_;  // owned by network_
    ImageMemoryCache* memory_ = nullptr;
    QHash<QString, QPointer<CoverFetch>> flights_;
};

}  // namespace vorelune
