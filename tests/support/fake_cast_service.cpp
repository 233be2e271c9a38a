/*
 * Scripts casting for tests: calls are recorded first, then held, failed or completed as the test
 * has set. Held loads and connects wait for a signal, and failures reach the caller as CastError.
 * The factory and media proxy likewise record what they are given.
 */
#include "support/fake_cast_service.h"

#include <qcoro/qcorosignal.h>

namespace vorelune::test {

QCoro::Task<> FakeCastSession::load(CastMedia media) {
    calls.append(QStringLiteral("load"));
    loads.append(media);
    if (hangLoads) {
        ++hung_;
        // The failure check comes after this wait, so a test can choose the outcome while the load
        // is held.
        co_await qCoro(this, &FakeCastSession::released);
        --hung_;
    }
    if (failLoadsWith) {
        throw CastError(*failLoadsWith);
    }
}

QCoro::Task<> FakeCastSession::command(const char* name) {
    // Recorded before the throw, so a failed command still appears in `calls`.
    calls.append(QString::fromLatin1(name));
    if (failCommandsWith) {
        throw CastError(*failCommandsWith);
    }
    co_return;
}

QCoro::Task<> FakeCastSession::play() {
    return command("play");
}

QCoro::Task<> FakeCastSession::pause() {
    return command("pause");
}

QCoro::Task<> FakeCastSession::seek(Ms position) {
    seeks.append(position);
    return command("seek");
}

QCoro::Task<> FakeCastSession::stop() {
    return command("stop");
}

QCoro::Task<> FakeCastSession::disconnect() {
    // The state changes before the command runs, so the session ends up disconnected even when
    // failCommandsWith makes the call fail.
    state_ = CastSessionState::disconnected;
    Q_EMIT stateChanged(state_);
    return command("disconnect");
}

void FakeCastSession::report(CastSessionState state) {
    state_ = state;
    Q_EMIT stateChanged(state);
}

std::shared_ptr<CastDiscovery> FakeCastService::startDiscovery(QList<CastProtocol> protocols) {
    discoveryProtocols.append(protocols);
    if (failDiscoveryWith) {
        throw CastError(*failDiscoveryWith);
    }
    auto discovery = std::make_shared<FakeCastDiscovery>();
    discoveries.append(discovery);
    return discovery;
}

void FakeCastService::stopDiscovery() {
    ++stopDiscoveryCalls;
}

QCoro::Task<std::shared_ptr<CastSession>> FakeCastService::connect(CastDevice device) {
    connects.append(device);
    if (hangConnects) {
        co_await qCoro(this, &FakeCastService::connectsReleased);
    }
    // Read only after the release, so a held connect can still be made to fail; no session is then
    // added to `sessions`.
    if (failConnectsWith) {
        throw CastError(*failConnectsWith);
    }
    auto session = std::make_shared<FakeCastSession>();
    if (sessionInitialState) {
        session->setInitialState(*sessionInitialState);
    }
    sessions.append(session);
    co_return session;
}

std::unique_ptr<CastService> FakeCastServiceFactory::create(
    std::shared_ptr<CastMediaTransformer> transformer) {
    auto made = std::make_unique<FakeCastService>();
    made->transformer = std::move(transformer);
    // Not owned: it points into the object returned here and follows the latest create().
    service = made.get();
    return made;
}

QUrl FakeCastMediaProxy::registerRemote(const QUrl& remote, const HttpHeaders& headers) {
    registrations.append({remote, headers});
    // The size is taken after the append, so the first registration gets /media/1 and entry n-1
    // belongs to /media/n.
    return QUrl(QStringLiteral("http://127.0.0.1:9/media/%1").arg(registrations.size()));
}

QUrl FakeCastMediaProxy::wrapInHlsPlaylist(const QUrl& url, std::optional<double> durationSeconds) {
    wraps.append({url, durationSeconds});
    return QUrl(QStringLiteral("http://127.0.0.1:9/playlist/%1.m3u8").arg(wraps.size()));
}

}  // namespace vorelune::test
