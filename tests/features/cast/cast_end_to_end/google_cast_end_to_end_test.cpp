// The whole Cast path on this machine: the controller over the real Cast
// client (discovery, TLS channel, media proxy) against a receiver and a
// discovery responder of our own, with a loopback server as the music server.
// Everything listens and sends on 127.0.0.1 only.
#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <chrono>
#include <memory>
#include <vector>

#include "core/audio/audio_handler_provider.h"
#include "core/audio/player.h"
#include "core/audio/vorelune_audio_handler.h"
#include "core/di/container.h"
#include "core/models/track.h"
#include "core/settings/settings_repository.h"
#include "core/settings/settings_repository_provider.h"
#include "core/utils/clock.h"
#include "core/utils/clock_provider.h"
#include "core/utils/random.h"
#include "features/cast/providers/google_cast_provider.h"
#include "platform/cast/google_cast_service.h"
#include "support/async.h"
#include "support/fake_audio_engine.h"
#include "support/fake_preferences_store.h"
#include "support/loopback_server.h"
#include "support/test_cast_receiver.h"
#include "support/test_mdns_responder.h"

namespace vorelune::test {
namespace {

using Ms = std::chrono::milliseconds;

QString streamPath(const QString& id) {
    return QStringLiteral("/api/vorelune/apps/v2/stream/") + id;
}

QNetworkInterface loopbackInterface() {
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        if (interface.flags().testFlag(QNetworkInterface::IsLoopBack)) {
            return interface;
        }
    }
    return {};
}

class GoogleCastEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(receiver.isListening());
        AnnouncedCastDevice announced{
            .instance = QStringLiteral("Chromecast-Audio-0123"),
            .host = QStringLiteral("0123-4567"),
            .address = QHostAddress::LocalHost,
            .port = receiver.port(),
            .txt = {"id=0123456789abcdef0123456789abcdef", "fn=Salon", "md=Chromecast Audio"}};
        responder.setReceivers({announced});

        for (const QString& id : {QStringLiteral("t1"), QStringLiteral("t2")}) {
            server.on("GET", streamPath(id),
                      Reply::text(QByteArray(64 * 1024, 'a'), 200, "audio/mpeg"));
        }

        std::tie(engine, handler) = test::handlerOverFakeEngine(clock, 3);
        engine->durationOnReady = Ms(180000);
        store.seed(QStringLiteral("server_url"), server.baseUrl());
        store.seed(QStringLiteral("auth_token"), QStringLiteral("jeton-secret"));

        GoogleCastOptions options;
        options.discovery.interfaces = {loopbackInterface()};
        options.discovery.destination = QHostAddress::LocalHost;
        options.discovery.destinationPort = responder.port();
        options.session.loadTimeout = Ms(5000);
        auto factory = std::make_shared<GoogleCastServiceFactory>(options);
        container = std::make_unique<di::Container>(std::vector<di::Override>{
            di::overrideWithValue(audioHandlerProvider, handler),
            di::overrideWithValue(settingsRepositoryProvider, settings),
            di::overrideWithValue(clockProvider, std::shared_ptr<Clock>(clock)),
            di::overrideWithValue(castServiceFactoryProvider,
                                  std::shared_ptr<CastServiceFactory>(factory))});
    }

    void TearDown() override {
        if (container) {
            await(controller().disconnect());
            container.reset();
        }
        processUntil([] { return false; }, Ms(50));
    }

    GoogleCastController& controller() { return container->read(googleCastProvider.notifier()); }
    GoogleCastState state() { return container->read(googleCastProvider); }
    bool until(const std::function<bool()>& done) {
        return processUntil(done, std::chrono::seconds(10));
    }
    QList<QUrl> fetchedFromProxy() const { return receiver.fetchedUrls(); }

    TestCastReceiver receiver;
    TestMdnsResponder responder;
    LoopbackServer server;
    std::shared_ptr<SystemClock> clock = std::make_shared<SystemClock>();
    FakePreferencesStore store;
    std::shared_ptr<SettingsRepository> settings =
        std::make_shared<SettingsRepository>(store, *clock);
    FakeAudioEngine* engine = nullptr;
    std::shared_ptr<VoreluneAudioHandler> handler;
    std::unique_ptr<di::Container> container;
};

TEST_F(GoogleCastEndToEndTest, DiscoverConnectPlayAdvanceAndHandBack) {
    auto player = container->read(playerProvider);
    await(player->playFromQueue({Track({.id = QStringLiteral("t1"),
                                        .title = QStringLiteral("Premier"),
                                        .durationMs = 180000}),
                                 Track({.id = QStringLiteral("t2"),
                                        .title = QStringLiteral("Second"),
                                        .durationMs = 120000})},
                                0));

    // Discovery finds the receiver that the responder announces.
    await(controller().startDiscovery());
    ASSERT_TRUE(until([&] { return !state().devices.isEmpty(); }));
    const CastDevice device = state().devices.front();
    EXPECT_EQ(device.name, QStringLiteral("Salon"));
    EXPECT_EQ(device.port, receiver.port());
    controller().stopDiscovery();

    // Connecting casts the current item: the receiver fetches the playlist and
    // the audio through the proxy, and only the proxy sends the bearer.
    await(controller().connect(device));
    ASSERT_TRUE(state().connected) << state().error.value_or(QString()).toStdString();
    ASSERT_TRUE(until([&] { return state().isPlaying; }));
    EXPECT_TRUE(state().casting);
    EXPECT_EQ(state().deviceName, QStringLiteral("Salon"));
    ASSERT_TRUE(until([&] { return server.requestCount("GET", streamPath("t1")) >= 2; }));
    for (const RecordedRequest& request : server.requests("GET", streamPath("t1"))) {
        EXPECT_EQ(request.header("Authorization"), "Bearer jeton-secret");
    }
    ASSERT_TRUE(until([&] { return fetchedFromProxy().size() >= 2; }));
    const QList<QUrl> fetched = fetchedFromProxy();
    EXPECT_TRUE(fetched[0].path().endsWith(QStringLiteral(".m3u8")))
        << fetched[0].path().toStdString();
    for (const QUrl& url : fetched) {
        EXPECT_EQ(url.host(), QStringLiteral("127.0.0.1"));
        EXPECT_NE(url.port(), server.port());
    }
    EXPECT_EQ(receiver.fetchStatuses(), QList<int>({200, 200}));
    EXPECT_EQ(receiver.lastFetchedBody().size(), 64 * 1024);
    // The local player waits while the receiver plays.
    EXPECT_FALSE(engine->playing());

    // Transport commands reach the receiver.
    await(controller().pause());
    ASSERT_TRUE(until([&] { return receiver.playerState() == QStringLiteral("PAUSED"); }));
    ASSERT_TRUE(until([&] { return !state().isPlaying; }));
    await(controller().seek(Ms(30000)));
    ASSERT_TRUE(until([&] { return receiver.position() >= 29.9; }));
    EXPECT_EQ(state().position, Ms(30000));
    await(controller().play());
    ASSERT_TRUE(until([&] { return receiver.playerState() == QStringLiteral("PLAYING"); }));

    // At the end of the item the controller loads the next one.
    receiver.finishNow();
    ASSERT_TRUE(until([&] { return server.requestCount("GET", streamPath("t2")) >= 1; }));
    ASSERT_TRUE(until([&] { return state().isPlaying; }));
    const auto loads = receiver.received(QStringLiteral("urn:x-cast:com.google.cast.media"),
                                         QStringLiteral("LOAD"));
    ASSERT_EQ(loads.size(), 2);
    EXPECT_EQ(loads[1]["media"].toObject()["metadata"].toObject()["title"].toString(),
              QStringLiteral("Second"));

    // Back to this device: the receiver stops, the local player takes over.
    await(controller().stopCasting());
    EXPECT_FALSE(state().casting);
    EXPECT_TRUE(state().connected);
    ASSERT_TRUE(until([&] { return receiver.playerState() == QStringLiteral("IDLE"); }));
    ASSERT_TRUE(until([&] { return engine->playing(); }));

    await(controller().disconnect());
    EXPECT_FALSE(state().connected);
    EXPECT_EQ(state().lastDeviceName, QStringLiteral("Salon"));
    ASSERT_TRUE(until([&] { return receiver.openConnections() == 0; }));
    // The proxy no longer answers once the session is closed.
    QNetworkAccessManager network;
    auto* reply = network.get(QNetworkRequest(fetched[1]));
    ASSERT_TRUE(until([&] { return reply->isFinished(); }));
    EXPECT_NE(reply->error(), QNetworkReply::NoError);
    reply->deleteLater();
}

}  // namespace
}  // namespace vorelune::test
