/*
 * Looks for Google Cast receivers and opens sessions to them. Discovery goes to a fresh
 * MdnsCastBrowser kept in browser_; the session that connect() opens is kept in session_ and
 * closed by the next connect(). connect() is a coroutine and the service may be destroyed while it
 * waits, so it checks that the service still exists before touching a member again.
 */
#include "platform/cast/google_cast_service.h"

#include <QPointer>
#include <QTimer>

namespace vorelune {

GoogleCastService::GoogleCastService(GoogleCastOptions options,
                                     std::shared_ptr<CastMediaTransformer> transformer,
                                     QObject* parent)
    : CastService(parent), options_(std::move(options)), transformer_(std::move(transformer)) {
    if (!options_.random) {
        options_.random = std::make_shared<SystemSecureRandom>();
    }
}

GoogleCastService::~GoogleCastService() = default;

std::shared_ptr<CastDiscovery> GoogleCastService::startDiscovery(QList<CastProtocol> protocols) {
    if (!protocols.contains(CastProtocol::chromecast)) {
        // Nothing else is looked for: a discovery that finds nothing and ends.
        auto discovery = std::make_shared<CastDiscovery>();
        // Deferred to the event loop so that the caller can connect to finished() first. The
        // discovery is the context object, so the call is dropped if nobody holds it any more.
        QTimer::singleShot(0, discovery.get(), [raw = discovery.get()] { Q_EMIT raw->finished(); });
        return discovery;
    }
    MdnsCastBrowser::Options discovery = options_.discovery;
    if (discovery.interfaces.isEmpty()) {
        discovery.interfaces = MdnsCastBrowser::suitableInterfaces();
    }
    // A new browser each time, so that the interfaces are those of now.
    browser_ = std::make_unique<MdnsCastBrowser>(std::move(discovery));
    return browser_->start();
}

void GoogleCastService::stopDiscovery() {
    if (browser_) {
        browser_->stop();
    }
}

QCoro::Task<std::shared_ptr<CastSession>> GoogleCastService::connect(CastDevice device) {
    QPointer<GoogleCastService> self(this);
    // session_ is emptied before the wait, so another connect() in the meantime does not
    // disconnect the same session twice.
    if (auto previous = std::exchange(session_, nullptr)) {
        co_await previous->disconnect();
        if (!self) {
            throw CastError(QStringLiteral("la connexion a été abandonnée"));
        }
    }
    // Captures copies instead of the service, which may be gone by the time the factory is called.
    auto proxyFactory = [random = options_.random,
                         proxy = options_.proxy]() -> std::unique_ptr<LocalMediaProxy> {
        return std::make_unique<CastMediaProxyServer>(random, proxy);
    };
    std::shared_ptr<ChromecastSession> session = co_await ChromecastSession::connect(
        std::move(device), transformer_, std::move(proxyFactory), options_.session);
    if (!self) {
        // No service is left to keep the new session, so it is closed before the error is
        // reported.
        co_await session->disconnect();
        throw CastError(QStringLiteral("la connexion a été abandonnée"));
    }
    session_ = session;
    co_return session;
}

GoogleCastServiceFactory::GoogleCastServiceFactory(GoogleCastOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {}

std::unique_ptr<CastService> GoogleCastServiceFactory::create(
    std::shared_ptr<CastMediaTransformer> transformer) {
    // options_ is copied, not moved, so that create() can be called again.
    return std::make_unique<GoogleCastService>(options_, std::move(transformer));
}

}  // namespace vorelune
