#pragma once

#include <gtest/gtest.h>

#include <QList>
#include <QStringList>
#include <memory>

#include "core/audio/audio_handler_provider.h"
#include "core/audio/vorelune_audio_handler.h"
#include "core/di/container.h"
#include "core/navigation/app_routes.h"
#include "core/navigation/screen_registry.h"
#include "core/settings/settings_repository_provider.h"
#include "core/utils/clock.h"
#include "core/utils/random.h"
#include "features/bootstrap/providers/bootstrap_provider.h"
#include "features/player/providers/cast_route.h"
#include "support/async.h"
#include "support/fake_audio_engine.h"
#include "support/fake_preferences_store.h"
#include "support/loopback_server.h"

namespace vorelune::test {

// A Cast route the test drives: its state is set by the test, its commands
// are recorded ("play", "seek 5000", ...).
class FakeCastRoute final : public CastRoute {
public:
    bool available() const override { return availableNow; }
    CastRouteState state() const override { return current; }
    void play() override { calls.append(QStringLiteral("play")); }
    void pause() override { calls.append(QStringLiteral("pause")); }
    void skipToNext() override { calls.append(QStringLiteral("next")); }
    void skipToPrevious() override { calls.append(QStringLiteral("previous")); }
    void seek(Ms position) override {
        calls.append(QStringLiteral("seek %1").arg(position.count()));
    }
    void castQueue() override { calls.append(QStringLiteral("cast queue")); }
    void openSheet() override { calls.append(QStringLiteral("sheet")); }

    void publish(CastRouteState state) {
        current = std::move(state);
        Q_EMIT changed();
    }

    bool availableNow = true;
    CastRouteState current;
    QStringList calls;
};

// A handler over a fake engine that answers every load at once, a Cast route
// that is not casting, and a router at "/player". The server is a loopback one
// that knows no lyrics: a fetch ends at once, with no retry left running into
// the next test.
class PlayerScreenFixture : public ::testing::Test {
protected:
    using Ms = std::chrono::milliseconds;

    void SetUp() override {
        std::tie(engine, handler) = test::handlerOverFakeEngine(clock, 3);
        store.seed(QStringLiteral("server_url"), server.baseUrl());
        store.seed(QStringLiteral("auth_token"), QStringLiteral("token"));
        settings = std::make_shared<SettingsRepository>(store, *clock);
        cast = std::make_shared<FakeCastRoute>();
        container = std::make_unique<di::Container>(std::vector<di::Override>{
            di::overrideWithValue(audioHandlerProvider, handler),
            di::overrideWithValue(settingsRepositoryProvider, settings),
            di::overrideWithValue(castRouteProvider, std::static_pointer_cast<CastRoute>(cast)),
            di::overrideWithValue(bootstrapProvider, di::AsyncValue<BootstrapConfig>::loading())});
        router = buildAppRouter(false);
        router->go(QStringLiteral("/player"));
    }

    PageContext context() { return PageContext{*container, router, {}, router->location()}; }

    static MediaItem mediaItem(const QString& id, std::optional<Ms> duration = std::nullopt) {
        return MediaItem{.id = id,
                         .title = QStringLiteral("Titre ") + id,
                         .artist = QStringLiteral("Artiste ") + id,
                         .duration = duration,
                         .extras = {{QStringLiteral("coverFile"), id + QStringLiteral(".jpg")},
                                    {QStringLiteral("coverUrl"), QVariant()}}};
    }

    // Loads `items` as the queue at `index` and plays.
    void playQueue(const QList<MediaItem>& items, int index = 0) {
        QStringList urls;
        for (const auto& i : items) {
            urls.append(QStringLiteral("https://music.example/s/") + i.id);
        }
        await(handler->loadQueue(items, urls, {}, index));
        await(handler->play());
    }

    LoopbackServer server;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    FakePreferencesStore store;
    std::shared_ptr<SettingsRepository> settings;
    FakeAudioEngine* engine = nullptr;
    std::shared_ptr<VoreluneAudioHandler> handler;
    std::shared_ptr<FakeCastRoute> cast;
    std::unique_ptr<di::Container> container;
    std::shared_ptr<AppRouter> router;
};

}  // namespace vorelune::test
