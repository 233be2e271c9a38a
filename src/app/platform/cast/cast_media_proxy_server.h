#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>

#include "core/http/http_headers.h"
#include "core/utils/random.h"
#include "platform/cast/local_media_proxy.h"

namespace vorelune {

namespace cast_proxy {
class ProxyConnection;

// The listening socket. A client's socket reads at most a request head ahead
// of the proxy, while it waits for its turn too.
class Listener final : public QTcpServer {
protected:
    void incomingConnection(qintptr descriptor) override;
};

// What the proxy acts on in a client's request head.
struct RequestHead {
    QByteArray method;
    // The request target without its query.
    QByteArray path;
    // The value of the last Range field when that is a byte range, else empty.
    QByteArray range;
};

// Reads a request head, without the blank line that ends it. None when its
// first line is not "METHOD TARGET HTTP/1.x".
std::optional<RequestHead> parseRequestHead(const QByteArray& head);
}  // namespace cast_proxy

// The HTTP server through which a Cast receiver fetches what the app plays.
//
// It is not an open proxy: it serves only what the app registered, each under
// a path that carries its own unguessable token, and answers anything else
// with 404. A registration's request headers go upstream only; credentials
// among them go only to the origin of the registered URL (a redirect elsewhere
// is followed without them). Answers carry the CORS fields the receiver's
// player needs; media is streamed with bounded memory (Range passed on). It
// serves a bounded number of clients at once: the others wait, unaccepted,
// until one is done.
class CastMediaProxyServer : public QObject, public LocalMediaProxy {
    Q_OBJECT
public:
    using Ms = std::chrono::milliseconds;

    struct Options {
        // How much of an upstream answer may wait in memory before the proxy
        // stops reading it.
        qint64 upstreamBufferBytes = 256 * 1024;
        // How much may wait in a client's socket before the proxy stops
        // feeding it.
        qint64 clientQueueBytes = 1024 * 1024;
        // A client must send its request within this time.
        Ms requestTimeout = std::chrono::seconds(15);
        // Upstream may stay silent this long before the transfer is given up.
        Ms upstreamTimeout = std::chrono::seconds(30);
        int maxRedirects = 5;
        // Clients served at once.
        int maxConnections = 16;
    };

    // Duration written into a playlist when the media's is unknown: longer
    // than any track. The receiver then reports it as the duration, so the app
    // keeps showing its own.
    static constexpr double kUnknownPlaylistSeconds = 99999;

    explicit CastMediaProxyServer(std::shared_ptr<SecureRandom> random, QObject* parent = nullptr);
    CastMediaProxyServer(std::shared_ptr<SecureRandom> random, Options options,
                         QObject* parent = nullptr);
    ~CastMediaProxyServer() override;

    bool listen(const QHostAddress& address) override;
    void close() override;
    bool isListening() const override;

    // Both throw CastError when the proxy is not listening (its URLs would
    // lead nowhere); registerRemote also for a URL that is not http(s).
    QUrl registerRemote(const QUrl& remote, const HttpHeaders& headers) override;
    QUrl wrapInHlsPlaylist(const QUrl& url, std::optional<double> durationSeconds) override;
    void forgetRegistrations() override;

    QHostAddress address() const;
    quint16 port() const;
    // Upstream transfers running now.
    int activeTransfers() const;
    // Clients being served now.
    int activeConnections() const;
    // What is registered now.
    int registrations() const;

    // The playlist text served by wrapInHlsPlaylist's URL.
    static QByteArray hlsPlaylist(const QUrl& url, std::optional<double> durationSeconds);

    // One thing the proxy serves. Public for its connections only.
    struct Entry {
        QByteArray name;  // the file-like last segment of the path
        // Media fetched from upstream...
        QUrl remote;
        HttpHeaders headers;
        // ...or a playlist served from memory.
        QByteArray playlist;
        bool isPlaylist = false;
    };

    // The entry that `path` (without query) names, if any.
    std::optional<Entry> entryForPath(const QByteArray& path) const;
    const Options& options() const { return options_; }
    QNetworkAccessManager& network() { return network_; }

private:
    void acceptConnections();
    QUrl urlFor(const QByteArray& token, const QByteArray& name) const;
    QByteArray newToken();
    void dropConnections(bool now);

    std::shared_ptr<SecureRandom> random_;
    Options options_;
    QNetworkAccessManager network_;
    cast_proxy::Listener server_;
    QHash<QByteArray, Entry> entries_;  // by token
    QList<QPointer<cast_proxy::ProxyConnection>> connections_;
};

}  // namespace vorelune
