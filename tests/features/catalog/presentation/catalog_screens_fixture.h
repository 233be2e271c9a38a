/*
 * Gives the catalogue's model and view tests a container whose track and album lists come from
 * scripts on a virtual clock. SetUp prepares the player and the settings; start() then builds the
 * container and the router from them, and context() hands both to a page model, so the calls must
 * come in that order. A test changes the shared scripts to choose what the next answer is, and
 * calls finishFetches() to let it arrive. The player's queue and the router's location show what
 * the page did.
 */
#pragma once

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <QList>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "core/api/api_exception.h"
#include "core/audio/audio_handler_provider.h"
#include "core/audio/vorelune_audio_handler.h"
#include "core/di/container.h"
#include "core/models/album.h"
#include "core/models/track.h"
#include "core/navigation/app_routes.h"
#include "core/navigation/screen_registry.h"
#include "core/settings/settings_repository_provider.h"
#include "core/utils/clock.h"
#include "core/utils/clock_provider.h"
#include "core/utils/random.h"
#include "features/bootstrap/providers/bootstrap_provider.h"
#include "features/catalog/providers/catalog_providers.h"
#include "support/async.h"
#include "support/fake_audio_engine.h"
#include "support/fake_preferences_store.h"
#include "support/virtual_clock_run.h"

namespace vorelune::test {

// A list the server gives: each fetch takes 100 ms of virtual time, then
// answers the current items or fails as unreachable.
template <class T>
struct ScriptedList {
    // Read when a fetch ends, so a change made during its 100 ms still reaches that fetch. The
    // same holds for the failure flag.
    QList<T> items;
    bool fail = false;
    // Counted when a fetch starts, so failed fetches and those still waiting are included.
    int fetches = 0;
};

// Both pointers are taken by value: the coroutine keeps its own shares, so the script and the
// clock outlive the sleep even if the container that started the fetch is gone.
template <class T>
QCoro::Task<QList<T>> fetchScripted(std::shared_ptr<ScriptedList<T>> script,
                                    std::shared_ptr<Clock> clock) {
    ++script->fetches;
    co_await clock->sleep(std::chrono::milliseconds(100));
    if (script->fail) {
        throw NetworkException(QStringLiteral("down"));
    }
    co_return script->items;
}

// The catalogue's lists served by scripts on virtual time, a player over a
// fake engine that answers every load at once, and a router at `startAt`.
class CatalogScreensFixture : public ::testing::Test {
protected:
    using Ms = std::chrono::milliseconds;

    void SetUp() override {
        std::tie(engine, handler) = test::handlerOverFakeEngine(clock, 3);
        store.seed(QStringLiteral("server_url"), QStringLiteral("https://music.example"));
        store.seed(QStringLiteral("auth_token"), QStringLiteral("token"));
        settings = std::make_shared<SettingsRepository>(store, *clock);
    }

    // The container goes first, so that its providers are gone before the work still waiting on
    // the virtual clock is brought to an end.
    void TearDown() override {
        container.reset();
        finishPendingWork(*clock);
    }

    // Makes the container, with `extra` overrides (album or track details).
    void start(std::vector<di::Override> extra = {}, const QString& startAt = "/home") {
        // The explicit casts give the clock and the generator the base pointer types their
        // providers hold. The list overrides capture copies of the script pointers, so after
        // start() a test must change the scripts themselves; a new pointer in the fixture would
        // not be seen.
        std::vector<di::Override> overrides{
            di::overrideWithValue(audioHandlerProvider, handler),
            di::overrideWithValue(settingsRepositoryProvider, settings),
            di::overrideWithValue(clockProvider, std::shared_ptr<Clock>(clock)),
            di::overrideWithValue(
                uniformRandomProvider,
                std::shared_ptr<UniformRandom>(std::make_shared<SeededUniformRandom>(kSeed))),
            di::overrideWithValue(bootstrapProvider, di::AsyncValue<BootstrapConfig>::loading()),
            di::overrideWith(tracksProvider,
                             [script = tracks, clock = clock](di::Ref&) {
                                 return fetchScripted<Track>(script, clock);
                             }),
            di::overrideWith(albumsProvider, [script = albums, clock = clock](di::Ref&) {
                return fetchScripted<Album>(script, clock);
            })};
        for (auto& o : extra) {
            overrides.push_back(std::move(o));
        }
        container = std::make_unique<di::Container>(std::move(overrides));
        router = buildAppRouter(false);
        router->go(startAt);
    }

    // Needs start() to have run, as it uses the container and the router. The id is put in the
    // parameters only when there is one, so a list page gets an empty map.
    PageContext context(const QString& id = {}) {
        QVariantMap params;
        if (!id.isEmpty()) {
            params.insert(QStringLiteral("id"), id);
        }
        return PageContext{*container, router, params, router->location()};
    }

    // Lets every pending fetch end.
    void finishFetches() {
        // Exactly the time a scripted fetch sleeps. The events are handled afterwards so that the
        // results reach the models; a fetch that starts during that step needs another call.
        clock->advance(Ms(100));
        QCoreApplication::processEvents();
    }

    // An empty title becomes "Titre t1" for id t1, and the artist "Artiste t1", which the view
    // tests rely on to find rows. The default length is three minutes. No album and an empty album
    // title stay distinct.
    static Track track(const QString& id, const QString& title = {}, qint64 durationMs = 180000,
                       std::optional<QString> album = std::nullopt) {
        return Track(Track::Fields{.id = id,
                                   .title = title.isEmpty() ? QStringLiteral("Titre ") + id : title,
                                   .artist = QStringLiteral("Artiste ") + id,
                                   .album = std::move(album),
                                   .durationMs = durationMs});
    }
    static QList<Track> tracksNamed(const QStringList& ids) {
        QList<Track> out;
        for (const auto& id : ids) {
            out.append(track(id));
        }
        return out;
    }
    // The count and the duration are what the album announces, and are not worked out from the
    // tracks passed in, so a test can make them disagree.
    static Album album(const QString& id, const QString& title, QList<Track> tracks = {},
                       qint64 trackCount = 0, qint64 durationMs = 0) {
        return Album(Album::Fields{.id = id,
                                   .title = title,
                                   .artist = QStringLiteral("Artiste ") + id,
                                   .trackCount = trackCount,
                                   .durationMs = durationMs,
                                   .tracks = std::move(tracks)});
    }

    // The ids of the handler's queue, and of its current item.
    QStringList queuedIds() const {
        QStringList ids;
        for (const auto& item : handler->queue()) {
            ids.append(item.id);
        }
        return ids;
    }
    // An empty string stands for no current item.
    QString currentId() const {
        return handler->mediaItem() ? handler->mediaItem()->id : QString();
    }
    // Waits until the handler holds `ids` as its queue with `current` playing.
    bool queued(const QStringList& ids, const QString& current) {
        // The queue and the current item are checked together on each try, so a state where just
        // one of them has changed does not count.
        return processUntil([&] { return queuedIds() == ids && currentId() == current; },
                            std::chrono::seconds(5));
    }

    // Also used by tests that build a second generator to work out the order a shuffle should
    // give.
    static constexpr quint32 kSeed = 11;

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    FakePreferencesStore store;
    std::shared_ptr<SettingsRepository> settings;
    FakeAudioEngine* engine = nullptr;
    std::shared_ptr<VoreluneAudioHandler> handler;
    // Shared with the overrides made in start() and with fetches still running, so the test and
    // the providers see the same script.
    std::shared_ptr<ScriptedList<Track>> tracks = std::make_shared<ScriptedList<Track>>();
    std::shared_ptr<ScriptedList<Album>> albums = std::make_shared<ScriptedList<Album>>();
    std::unique_ptr<di::Container> container;
    std::shared_ptr<AppRouter> router;
};

}  // namespace vorelune::test
