/*
 * Downloads encoded cover images over HTTP through a disk cache, and hands decoded ones to and
 * from an optional memory cache. fetch() makes callers with the same address and headers share one
 * CoverFetch. run() drives download() for it, stores the result in the shared Outcome, and wakes
 * the waiting callers with finished(). download() works through redirects and one retry per
 * address, judging each reply before its body is accepted. Each coroutine must check its QPointers
 * after a suspension, since the cache or the flight may be gone by then.
 */
#include "platform/cover_network_cache.h"

#include <qcoro/qcorosignal.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QImageReader>
#include <QLoggingCategory>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QStandardPaths>

#include "core/http/redirect_policy.h"
#include "core/http/reply_owner.h"
#include "core/utils/url_origin.h"
#include "platform/image_memory_cache.h"

namespace vorelune {

namespace {

Q_LOGGING_CATEGORY(lcCovers, "vorelune.covers", QtWarningMsg)

// The headers take part in the key (hashed: the key is not a place for a
// token) so that a fetch started with a renewed token never joins one that
// went out with the old one.
QString flightKey(const QUrl& url, const CoverHeaders& headers) {
    // The newlines keep name and value apart: without them "ab" with "c" would hash like "a" with
    // "bc". Names are lowered because HTTP ignores their case.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const auto& [name, value] : headers) {
        hash.addData(name.toLower());
        hash.addData(QByteArrayView("\n"));
        hash.addData(value);
        hash.addData(QByteArrayView("\n"));
    }
    return url.toString(QUrl::FullyEncoded) + QLatin1Char(' ') +
           QString::fromLatin1(hash.result().toHex());
}

// Only the start of the body is read: the format is known from it.
bool isImage(const QByteArray& body) {
    QBuffer buffer;
    buffer.setData(body);
    buffer.open(QIODevice::ReadOnly);
    // The bytes decide, not the Content-Type header, so an HTML page sent with status 200 is
    // turned down, and so is an empty body.
    return QImageReader(&buffer).canRead();
}

// Connection, time-out, proxy and cancel failures: no answer was read.
bool isTransportFailure(const QNetworkReply& reply) {
    // A status alone does not prove a whole answer: a connection lost in mid-body leaves 200
    // together with a low error code. A 404 has a status and an error above the connection and
    // proxy range, so it counts as an answer.
    const QNetworkReply::NetworkError error = reply.error();
    return !reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() ||
           (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied);
}

}  // namespace

void CoverFetch::abandon() {
    abandoned = true;
    // Called from a caller's cancel: the abort must not resume the download
    // inside it.
    abortReplyLater(reply.data());
}

QString NetworkCoverImageCache::defaultDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
           QStringLiteral("/covers");
}

NetworkCoverImageCache::NetworkCoverImageCache(const QString& directory, QObject* parent)
    : CoverImageCache(parent), disk_(new QNetworkDiskCache(&network_)) {
    disk_->setCacheDirectory(directory);
    disk_->setMaximumCacheSize(kMaxDiskBytes);
    network_.setCache(disk_);
    network_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

NetworkCoverImageCache::~NetworkCoverImageCache() = default;

QCoro::Task<QByteArray> NetworkCoverImageCache::fetch(QUrl url, CoverHeadersRule headers,
                                                      std::shared_ptr<CancelToken> cancel) {
    if (!isHttpUrl(url)) {
        throw CoverLoadError("not an http(s) address");
    }
    if (cancel && cancel->isCancelled()) {
        throw CoverLoadError("cancelled");
    }
    const QString key = flightKey(url, headers ? headers(url) : CoverHeaders{});
    QPointer<CoverFetch> flight = flights_.value(key);
    // An abandoned flight stays in the map until its run() ends, but its result will be
    // "cancelled", so a new caller replaces it instead of joining. The entry goes in before run()
    // starts, so that run() finds it to remove even if it ends at once.
    if (!flight || flight->abandoned) {
        flight = new CoverFetch(this);
        flights_.insert(key, flight);
        run(this, flight, key, url, headers);
    }
    // Held apart from the flight, which may be deleted before this caller reads the result. The
    // check of done matters because a finished() already emitted would never wake a later waiter.
    const std::shared_ptr<CoverFetch::Outcome> outcome = flight->outcome;
    if (!outcome->done) {
        ++flight->interest;
        // With two callers waiting, the first cancel lowers interest from 2 to 1 and the download
        // goes on; the second brings it to 0 and abandons it. A caller without a token never gives
        // up its count, so it keeps the download alive.
        const int listener = cancel ? cancel->subscribe([flight] {
            if (flight && --flight->interest == 0) {
                flight->abandon();
            }
        })
                                    : -1;
        co_await qCoro(flight.data(), &CoverFetch::finished);
        if (cancel) {
            cancel->unsubscribe(listener);
        }
    }
    // Cancelling does not wake the caller by itself. It resumes when the flight finishes, and is
    // told "cancelled" even if a body arrived for the others.
    if (cancel && cancel->isCancelled()) {
        throw CoverLoadError("cancelled");
    }
    if (!outcome->error.isEmpty()) {
        throw CoverLoadError(outcome->error.toStdString());
    }
    // A copy: co_return moves from what it is given, and others share the outcome.
    QByteArray body = outcome->body;
    co_return body;
}

QCoro::Task<> NetworkCoverImageCache::run(QPointer<NetworkCoverImageCache> self,
                                          QPointer<CoverFetch> flight, QString key, QUrl url,
                                          CoverHeadersRule headers) {
    const std::shared_ptr<CoverFetch::Outcome> outcome = flight->outcome;
    try {
        outcome->body = co_await self->download(flight, url, headers);
    } catch (const CoverLoadError& error) {
        outcome->error = QString::fromUtf8(error.what());
        qCDebug(lcCovers).noquote() << "cover not loaded:" << outcome->error;
    }
    outcome->done = true;
    // The entry may already belong to a newer flight that replaced this one after it was
    // abandoned, hence the comparison. Removal comes before finished(), so a caller that resumes
    // and asks again after a failure starts a new download.
    if (self && self->flights_.value(key) == flight) {
        self->flights_.remove(key);
    }
    if (flight) {
        Q_EMIT flight->finished();
        flight->deleteLater();
    }
}

QNetworkRequest::CacheLoadControl NetworkCoverImageCache::loadControl(const QUrl& url) const {
    // Covers rarely change under one address: what is on disk is shown
    // without a request, unless the server set an expiry that has passed.
    const QNetworkCacheMetaData meta = disk_->metaData(url);
    if (!meta.isValid() || (meta.expirationDate().isValid() &&
                            meta.expirationDate() <= QDateTime::currentDateTimeUtc())) {
        return QNetworkRequest::PreferNetwork;
    }
    // This fails if the entry vanishes before it is read; download() then turns to the network.
    return QNetworkRequest::AlwaysCache;
}

QCoro::Task<QByteArray> NetworkCoverImageCache::download(QPointer<CoverFetch> flight, QUrl url,
                                                         CoverHeadersRule headers) {
    QPointer<NetworkCoverImageCache> self(this);
    // Set for a second attempt at the same address.
    std::optional<QNetworkRequest::CacheLoadControl> retryWith;
    // hop counts followed redirects only; a retry leaves it unchanged.
    for (int hop = 0;;) {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        const QNetworkRequest::CacheLoadControl control = retryWith.value_or(loadControl(url));
        const bool retried = retryWith.has_value();
        // Cleared on each pass, so the address after a redirect starts with its own load control
        // and its own single retry.
        retryWith.reset();
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, control);
        request.setTransferTimeout(kTransferTimeoutMs);
        if (headers) {
            // The rule is asked again for each hop, so a redirect target gets only the headers
            // meant for its own address.
            for (const auto& [name, value] : headers(url)) {
                request.setRawHeader(name, value);
            }
        }
        ReplyOwner reply(network_.get(request));
        bool tooLarge = false;
        QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.context(),
                         [&reply, &tooLarge](qint64 received, qint64) {
                             if (received > kMaxImageBytes && !tooLarge) {
                                 tooLarge = true;
                                 reply.abortLater();
                             }
                         });
        if (flight) {
            flight->reply = reply.get();
        }
        co_await reply.finished();
        // Must come before any use of a member: the cache may have been destroyed during the wait.
        if (!self || !flight || flight->abandoned) {
            throw CoverLoadError("cancelled");
        }
        flight->reply = nullptr;
        // Checked before the transport test, because the abort looks like a network failure there
        // and would start a retry.
        if (tooLarge) {
            throw CoverLoadError("the image is too large");
        }

        if (isTransportFailure(*reply)) {
            if (!retried && control == QNetworkRequest::PreferNetwork && isCached(url)) {
                // A copy that could not be revalidated is still better than none.
                retryWith = QNetworkRequest::AlwaysCache;
                continue;
            }
            if (!retried && control == QNetworkRequest::AlwaysCache) {
                // The copy on disk went missing or could not be read.
                retryWith = QNetworkRequest::AlwaysNetwork;
                continue;
            }
            throw CoverLoadError("the request failed (network error " +
                                 std::to_string(static_cast<int>(reply->error())) + ")");
        }

        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (isRedirectStatus(status)) {
            std::optional<QByteArray> location;
            if (reply->hasRawHeader("Location")) {
                location = reply->rawHeader("Location");
            }
            const RedirectStep step =
                decideRedirect(status, location, "GET", hop, kMaxRedirects, url);
            // The scheme is checked here as well, as fetch() only checked the first address.
            if (step.action == RedirectStep::Action::Follow && isHttpUrl(step.url)) {
                url = step.url;
                ++hop;
                continue;
            }
            disk_->remove(url);
            throw CoverLoadError("redirect not followed: " + step.message.toStdString());
        }
        if (status < 200 || status >= 300) {
            disk_->remove(url);
            throw CoverLoadError("the server answered " + std::to_string(status));
        }
        QByteArray body = reply->readAll();
        if (!isImage(body)) {
            // An answer left on disk without an expiry would be served again by loadControl()
            // without a request, so a rejected one is removed.
            disk_->remove(url);
            throw CoverLoadError("the answer is not an image");
        }
        co_return body;
    }
}

bool NetworkCoverImageCache::isCached(const QUrl& url) const {
    // An expired copy counts too, which lets download() fall back on it when the server cannot be
    // reached.
    return disk_->metaData(url).isValid();
}

std::optional<QImage> NetworkCoverImageCache::findDecoded(const QString& key) {
    // Without a memory cache every lookup misses and keepDecoded() drops the image, so covers are
    // decoded anew each time.
    return memory_ ? memory_->find(key) : std::nullopt;
}

void NetworkCoverImageCache::keepDecoded(const QString& key, const QImage& image) {
    if (memory_) {
        memory_->insert(key, image);
    }
}

}  // namespace vorelune
