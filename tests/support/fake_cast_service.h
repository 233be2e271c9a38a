#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>

#include "core/cast/cast_client.h"

namespace vorelune::test {

// A session that records the commands it gets. A test reports the receiver's
// state, position and duration through it, and makes loads or the other
// commands fail, or makes loads hang until release().
class FakeCastSession final : public CastSession {
    Q_OBJECT
public:
    using CastSession::CastSession;

    CastSessionState state() const override { return state_; }
    QCoro::Task<> load(CastMedia media) override;
    QCoro::Task<> play() override;
    QCoro::Task<> pause() override;
    QCoro::Task<> seek(Ms position) override;
    QCoro::Task<> stop() override;
    QCoro::Task<> disconnect() override;

    // What the session was asked, in order: "load", "play", "pause",
    // "seek", "stop", "disconnect".
    QStringList calls;
    QList<CastMedia> loads;
    QList<Ms> seeks;

    // Script.
    std::optional<QString> failLoadsWith;
    std::optional<QString> failCommandsWith;
    bool hangLoads = false;
    // Ends every hung load (successfully).
    void release() { Q_EMIT released(); }
    int hungLoads() const { return hung_; }

    // The receiver reports.
    void report(CastSessionState state);
    void reportPosition(Ms position) { Q_EMIT positionChanged(position); }
    void reportDuration(Ms duration) { Q_EMIT durationChanged(duration); }
    void setInitialState(CastSessionState state) { state_ = state; }

Q_SIGNALS:
    void released();

private:
    QCoro::Task<> command(const char* name);

    CastSessionState state_ = CastSessionState::connected;
    int hung_ = 0;
};

// A discovery the test drives.
class FakeCastDiscovery final : public CastDiscovery {
    Q_OBJECT
public:
    using CastDiscovery::CastDiscovery;

    void push(const QList<CastDevice>& devices) { Q_EMIT devicesChanged(devices); }
    void fail(const QString& error) { Q_EMIT failed(error); }
    void finish() { Q_EMIT finished(); }
};

// The service: each startDiscovery makes a new FakeCastDiscovery (kept in
// `discoveries`), each connect a new FakeCastSession (kept in `sessions`).
class FakeCastService final : public CastService {
    Q_OBJECT
public:
    using CastService::CastService;

    std::shared_ptr<CastDiscovery> startDiscovery(QList<CastProtocol> protocols) override;
    void stopDiscovery() override;
    QCoro::Task<std::shared_ptr<CastSession>> connect(CastDevice device) override;

    QList<QList<CastProtocol>> discoveryProtocols;
    QList<std::shared_ptr<FakeCastDiscovery>> discoveries;
    int stopDiscoveryCalls = 0;
    QList<CastDevice> connects;
    QList<std::shared_ptr<FakeCastSession>> sessions;
    std::shared_ptr<CastMediaTransformer> transformer;

    // Script.
    std::optional<QString> failDiscoveryWith;
    std::optional<QString> failConnectsWith;
    bool hangConnects = false;
    void releaseConnects() { Q_EMIT connectsReleased(); }
    // Set on the sessions connect makes, before they are handed out.
    std::optional<CastSessionState> sessionInitialState;

    std::shared_ptr<FakeCastSession> lastSession() const {
        return sessions.isEmpty() ? nullptr : sessions.last();
    }
    std::shared_ptr<FakeCastDiscovery> lastDiscovery() const {
        return discoveries.isEmpty() ? nullptr : discoveries.last();
    }

Q_SIGNALS:
    void connectsReleased();
};

// Hands out one FakeCastService, which the test keeps a pointer to.
class FakeCastServiceFactory final : public CastServiceFactory {
public:
    std::unique_ptr<CastService> create(std::shared_ptr<CastMediaTransformer> transformer) override;

    // The service made last, while it lives; owned by whoever called create().
    QPointer<FakeCastService> service;
};

// A proxy that makes recognisable local URLs and records what it was given.
class FakeCastMediaProxy final : public CastMediaProxy {
public:
    struct Registration {
        QUrl remote;
        HttpHeaders headers;
    };
    struct Wrap {
        QUrl url;
        std::optional<double> durationSeconds;
    };

    QUrl registerRemote(const QUrl& remote, const HttpHeaders& headers) override;
    QUrl wrapInHlsPlaylist(const QUrl& url, std::optional<double> durationSeconds) override;

    QList<Registration> registrations;
    QList<Wrap> wraps;
};

}  // namespace vorelune::test
