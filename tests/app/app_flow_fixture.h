/*
 * Prepares whole-app tests: SetUp starts a demo server, signs in, stores that session in the
 * settings and builds an audio handler. A test then calls startApp, which puts these services into
 * a container and creates the root on it. The router and shell accessors look into that root and
 * need startApp first, while the handler and the server's request log can be read without it.
 */
#pragma once

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <QList>
#include <QStringList>
#include <chrono>
#include <iterator>
#include <memory>
#include <optional>

#include "app.h"
#include "app_screens.h"
#include "core/api/providers/catalog_client_provider.h"
#include "core/audio/audio_handler_provider.h"
#include "core/audio/player.h"
#include "core/audio/vorelune_audio_handler.h"
#include "core/navigation/app_router.h"
#include "core/settings/settings_repository.h"
#include "core/settings/settings_repository_provider.h"
#include "core/utils/clock.h"
#include "core/utils/random.h"
#include "features/player/presentation/full_player_model.h"
#include "features/player/presentation/mini_player_model.h"
#include "platform/mpv_audio_engine.h"
#include "shared/views/app_shell.h"
#include "shared/views/router_view.h"
#include "shared/views/update_actions.h"
#include "support/app_root_fixture.h"
#include "support/async.h"
#include "support/demo_server_harness.h"
#include "support/fake_preferences_store.h"

namespace vorelune::test {

using namespace std::chrono_literals;
using Ms = std::chrono::milliseconds;

// The app's root signed in to the demo server, playing through the real mpv
// engine (null output) on the real clock.
class AppFlowTest : public ::testing::Test {
protected:
    // A failed start ends SetUp here and the test body is skipped. TearDown still runs, and copes
    // because resetting an empty pointer does nothing.
    void SetUp() override {
        ASSERT_TRUE(demo.start(serverSwitches()));
        const test::Tokens tokens = demo.signIn();
        bearer = tokens.access;
        store.seed(QStringLiteral("server_url"), demo.baseUrl());
        test::await(settings->setAuthSession(
            settings->serverOrigin(), QString::fromStdString(tokens.access), tokens.expiresIn,
            QString::fromStdString(tokens.refresh)));
        handler = std::make_shared<VoreluneAudioHandler>(
            std::make_unique<MpvAudioEngine>(
                MpvOptions{.audioOutput = QStringLiteral("null"), .networkTimeout = 5s}),
            clock, std::make_shared<SeededUniformRandom>(1));
    }
    // The root was built on the container, so it has to go first.
    void TearDown() override {
        app.reset();
        container.reset();
    }

    // The demo server's command-line switches (its faults, for one).
    virtual QStringList serverSwitches() const { return {}; }

    // `more` replaces further services (the cover cache, for one).
    void startApp(std::vector<di::Override> more = {}) {
        std::vector<di::Override> overrides{
            di::overrideWithValue(settingsRepositoryProvider, settings),
            di::overrideWithValue(audioHandlerProvider, handler),
            test::noUpdateStore(),
        };
        std::move(more.begin(), more.end(), std::back_inserter(overrides));
        container = std::make_unique<di::Container>(std::move(overrides));
        app = std::make_unique<VoreluneApp>(*container, appScreens());
    }

    // Ask again rather than keep the reference: the root can replace its router.
    AppRouter& router() const { return *app->routerView()->router(); }
    AppShell* shell() const { return test::shellOf(*app); }
    // Empty while no track is loaded, so it can be compared with an id at any time.
    QString currentId() const {
        const auto item = handler->mediaItem();
        return item ? item->id : QString();
    }
    Ms position() const { return handler->player().position(); }

    // The stream requests of `trackId` the server saw, and whether every one
    // carried the bearer.
    struct Streams {
        int count = 0;
        // Starts true and stays so when no request was seen, so check count as well.
        bool allWithBearer = true;
    };
    Streams streamsOf(const QString& trackId) {
        Streams streams;
        const std::string path = "/api/vorelune/apps/v2/stream/" + trackId.toStdString();
        // Paths are compared whole: a request for t10 does not count for t1. One match without the
        // authorization flag turns allWithBearer false for good.
        for (const auto& request : demo.requests()) {
            if (request.value("path", std::string()) == path) {
                ++streams.count;
                streams.allWithBearer =
                    streams.allWithBearer && request.value("authorization", false);
            }
        }
        return streams;
    }

    test::FakePreferencesStore store;
    std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    // Built from store and *clock, so both must stay declared above it: members are initialised in
    // order of declaration.
    std::shared_ptr<SettingsRepository> settings =
        std::make_shared<SettingsRepository>(store, *clock);
    test::DemoServerHarness demo;
    std::string bearer;
    std::shared_ptr<VoreluneAudioHandler> handler;
    std::unique_ptr<di::Container> container;
    std::unique_ptr<VoreluneApp> app;
};

}  // namespace vorelune::test
