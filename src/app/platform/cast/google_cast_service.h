#pragma once

#include <QObject>
#include <memory>

#include "core/cast/cast_client.h"
#include "core/utils/random.h"
#include "platform/cast/cast_media_proxy_server.h"
#include "platform/cast/chromecast_session.h"
#include "platform/cast/mdns_discovery.h"

namespace vorelune {

struct GoogleCastOptions {
    // Its interfaces: empty means every suitable interface, looked up at each
    // start (a laptop changes networks).
    MdnsCastBrowser::Options discovery{};
    ChromecastSessionOptions session{};
    CastMediaProxyServer::Options proxy{};
    // The proxy's unguessable paths; empty: the system's generator.
    std::shared_ptr<SecureRandom> random{};
};

// Discovery by multicast DNS and sessions to Google Cast receivers, at most
// one at a time.
class GoogleCastService final : public CastService {
    Q_OBJECT
public:
    GoogleCastService(GoogleCastOptions options, std::shared_ptr<CastMediaTransformer> transformer,
                      QObject* parent = nullptr);
    ~GoogleCastService() override;

    std::shared_ptr<CastDiscovery> startDiscovery(QList<CastProtocol> protocols) override;
    void stopDiscovery() override;
    QCoro::Task<std::shared_ptr<CastSession>> connect(CastDevice device) override;

private:
    GoogleCastOptions options_;
    std::shared_ptr<CastMediaTransformer> transformer_;
    std::unique_ptr<MdnsCastBrowser> browser_;
    std::shared_ptr<CastSession> session_;
};

// The platform's Cast client as the host publishes it.
class GoogleCastServiceFactory final : public QObject, public CastServiceFactory {
    Q_OBJECT
public:
    explicit GoogleCastServiceFactory(GoogleCastOptions options = {}, QObject* parent = nullptr);

    std::unique_ptr<CastService> create(std::shared_ptr<CastMediaTransformer> transformer) override;

private:
    GoogleCastOptions options_;
};

}  // namespace vorelune
