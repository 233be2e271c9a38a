#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

#include "core/cast/cast_device.h"
#include "core/di/provider.h"
#include "core/http/http_headers.h"

// The Cast client: what the app asks of the platform to find Google Cast
// receivers on the local network, open a session to one and play media on it.
// The real client (multicast DNS, the TLS channel, the local media proxy) is
// in platform/; tests use a fake. Everything runs on the event loop.

namespace vorelune {

// A failure of the Cast client. Its text is French and ends up after "…: " in
// the messages the listener sees, so it never carries a URL or a header.
class CastError : public std::runtime_error {
public:
    explicit CastError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

enum class CastSessionState {
    disconnected,
    connecting,
    connected,
    loading,
    buffering,
    playing,
    paused,
    idle,
};

enum class CastContentType {
    hls,  // an HLS playlist
    mp4,  // a plain file
};

// What a session is asked to play.
struct CastMedia {
    using Ms = std::chrono::milliseconds;

    QUrl url;
    CastContentType contentType = CastContentType::mp4;
    // Sent when the content is fetched (by the proxy, never by the receiver).
    HttpHeaders headers;
    QString title;
    std::optional<QUrl> artworkUrl;
    std::optional<Ms> startPosition;
    std::optional<Ms> duration;

    friend bool operator==(const CastMedia&, const CastMedia&) = default;
};

// The local HTTP server of an open session, through which the receiver fetches
// what the app plays: the receiver cannot send our headers, and the proxy can.
class CastMediaProxy {
public:
    virtual ~CastMediaProxy() = default;

    // A local URL that the receiver can fetch; serving it fetches `remote`
    // with `headers`.
    virtual QUrl registerRemote(const QUrl& remote, const HttpHeaders& headers) = 0;
    // The local URL of a one-entry HLS playlist around `url`, of the given
    // duration in seconds (unknown when absent).
    virtual QUrl wrapInHlsPlaylist(const QUrl& url, std::optional<double> durationSeconds) = 0;
};

// The step a session applies to each media before it loads it, given the
// session's proxy.
class CastMediaTransformer {
public:
    virtual ~CastMediaTransformer() = default;
    virtual CastMedia transform(const CastMedia& media, CastMediaProxy& proxy) = 0;
};

// An open session to one receiver. Its signals are its streams; commands
// complete when the receiver took them, and throw CastError otherwise.
class CastSession : public QObject {
    Q_OBJECT
public:
    using Ms = std::chrono::milliseconds;
    using QObject::QObject;

    virtual CastSessionState state() const = 0;

    // Completes once the receiver accepted the item; throws CastError when it
    // refused it or did not answer within the client's own time-out.
    virtual QCoro::Task<> load(CastMedia media) = 0;
    virtual QCoro::Task<> play() = 0;
    virtual QCoro::Task<> pause() = 0;
    virtual QCoro::Task<> seek(Ms position) = 0;
    // Stops the media; the session stays open.
    virtual QCoro::Task<> stop() = 0;
    // Closes the session; it reports disconnected.
    virtual QCoro::Task<> disconnect() = 0;

Q_SIGNALS:
    void stateChanged(vorelune::CastSessionState state);
    // The receiver's position, interpolated between its reports while playing.
    void positionChanged(std::chrono::milliseconds position);
    void durationChanged(std::chrono::milliseconds duration);
};

// One running discovery. Each devicesChanged carries the complete list found
// so far; failed() and finished() end it.
class CastDiscovery : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void devicesChanged(const QList<vorelune::CastDevice>& devices);
    void failed(const QString& error);
    void finished();
};

// Discovery and sessions.
class CastService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts looking for receivers of these protocols; throws CastError when
    // it cannot start. A discovery already running is stopped first.
    virtual std::shared_ptr<CastDiscovery> startDiscovery(QList<CastProtocol> protocols) = 0;
    // Ends the running discovery (it reports finished()).
    virtual void stopDiscovery() = 0;
    // Opens a session to `device`, closing the previous one first, so that
    // there is at most one. Throws CastError when it cannot be opened.
    virtual QCoro::Task<std::shared_ptr<CastSession>> connect(CastDevice device) = 0;
};

// Creates the Cast service; its sessions pass every media through
// `transformer` before loading it.
class CastServiceFactory {
public:
    virtual ~CastServiceFactory() = default;
    virtual std::unique_ptr<CastService> create(
        std::shared_ptr<CastMediaTransformer> transformer) = 0;
};

// The platform's Cast client, which start-up installs as an override; none
// (no Cast offered) when the platform has none.
extern const di::Provider<std::shared_ptr<CastServiceFactory>> castServiceFactoryProvider;

}  // namespace vorelune
