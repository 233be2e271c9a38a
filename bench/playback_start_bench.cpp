// Starting playback of a long queue: the time from Player.playFromQueue with
// 100 tracks to the first byte of audio asked of the server, and to the first
// position the player reports once the audio runs. Real mpv (ao=null) against
// a loopback server of generated audio; a fresh engine for each run, so the
// first run also pays for opening libmpv (printed apart).
//
//   build/bench/playback_start_bench [runs]   (default: 7)

#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QList>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench_stats.h"
#include "core/audio/player.h"
#include "core/audio/vorelune_audio_handler.h"
#include "core/models/track.h"
#include "core/settings/settings_repository.h"
#include "core/utils/clock.h"
#include "core/utils/random.h"
#include "platform/mpv_audio_engine.h"
#include "support/fake_preferences_store.h"
#include "support/generated_audio.h"
#include "support/loopback_server.h"

namespace {

using namespace vorelune;
using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// Times how long a queue of this many tracks takes to start playing. Each run builds a new engine,
// handler and player, while the server, the tracks and the atomic time stamp are shared by the
// runs. The server's thread stamps the first audio request and the main thread stamps the first
// position above zero; both are measured from just before playFromQueue. main then prints the
// medians and reports through its exit code whether every run started.
constexpr int kTracks = 100;

// Both threads take their stamps from this one steady clock, so they can be subtracted from each
// other and do not jump when the system time is set.
qint64 nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               SteadyClock::now().time_since_epoch())
        .count();
}

// A value left at -1 means the event did not happen, and main counts such a run as failed.
struct Run {
    double firstRequestMs = -1;
    double firstPositionMs = -1;
};

Run measure(test::LoopbackServer& server, std::atomic<qint64>& firstRequestNs,
            const QList<Track>& tracks) {
    test::FakePreferencesStore store;
    store.seed(QStringLiteral("server_url"), server.baseUrl());
    store.seed(QStringLiteral("auth_token"), QStringLiteral("bench-token"));
    auto clock = std::make_shared<SystemClock>();
    auto settings = std::make_shared<SettingsRepository>(store, *clock);
    auto handler = std::make_shared<VoreluneAudioHandler>(
        std::make_unique<MpvAudioEngine>(MpvOptions{.audioOutput = QStringLiteral("null")}), clock,
        std::make_shared<SeededUniformRandom>(1));
    Player player(handler, settings);

    Run run;
    qint64 firstPositionNs = -1;
    // Connected before playback is asked for, so that an early update is not missed. Updates at
    // position zero or while not playing are ignored, and only the first match is kept.
    QObject::connect(&handler->player(), &AudioPlayer::positionChanged, handler.get(), [&] {
        if (firstPositionNs < 0 && handler->player().playing() &&
            handler->player().position() > 0ms) {
            firstPositionNs = nowNs();
        }
    });

    // Sets the stamp back so that the server's handler can record this run's first request. This
    // must come before playFromQueue, or the value of the previous run would stay.
    firstRequestNs = -1;
    const qint64 start = nowNs();
    bool failed = false;
    // The lambda captures nothing and takes parameters instead, because a coroutine keeps its
    // parameters in its own frame while captures would die with the temporary lambda. Nobody
    // awaits the task, so errors are caught inside it.
    [](Player& player, QList<Track> tracks, bool& failed) -> QCoro::Task<> {
        try {
            co_await player.playFromQueue(std::move(tracks), 0);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "playFromQueue failed: %s\n", error.what());
            failed = true;
        }
    }(player, tracks, failed);

    // A loop of our own (a benchmark may): no busy polling beside mpv's threads.
    if (!failed && firstPositionNs < 0) {
        QEventLoop loop;
        // Ends the wait if no audio starts; the position then stays at -1.
        QTimer::singleShot(20s, &loop, &QEventLoop::quit);
        // Slots run in the order they were connected, so the handler above has already stored the
        // time when this one looks, and the loop ends on that same update.
        QObject::connect(&handler->player(), &AudioPlayer::positionChanged, &loop, [&] {
            if (firstPositionNs >= 0) {
                loop.quit();
            }
        });
        loop.exec();
    }
    const qint64 requested = firstRequestNs.load();
    if (requested > 0) {
        // Nanoseconds to milliseconds: a request 12,500,000 ns after the start gives 12.5.
        run.firstRequestMs = static_cast<double>(requested - start) / 1e6;
    }
    if (firstPositionNs > 0) {
        run.firstPositionMs = static_cast<double>(firstPositionNs - start) / 1e6;
    }
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // mpv reads numbers with the C locale.
    std::setlocale(LC_NUMERIC, "C");
    // Text that is not a number converts to 0 and is raised to one run.
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 7;

    test::LoopbackServer server;
    std::atomic<qint64> firstRequestNs{-1};
    const auto serveAudio = test::audioFile(test::sineWav(30s));
    QList<Track> tracks;
    for (int i = 0; i < kTracks; ++i) {
        const QString path = QStringLiteral("/stream/t%1.wav").arg(i);
        // Runs on the server's thread: only the first request of a run counts.
        server.onRequest("GET", path,
                         [&firstRequestNs, serveAudio](const test::RecordedRequest& request) {
                             // The exchange succeeds only while the stamp is still -1. A failed
                             // exchange overwrites `unset` with the stored time, so it has to be a
                             // fresh local for each request.
                             qint64 unset = -1;
                             firstRequestNs.compare_exchange_strong(unset, nowNs());
                             return serveAudio(request);
                         });
        tracks.append(Track({.id = QStringLiteral("t%1").arg(i),
                             .title = QStringLiteral("Piste %1").arg(i),
                             .artist = QStringLiteral("Banc d'essai"),
                             .streamUrl = path,
                             .durationMs = 30'000}));
    }

    std::vector<double> requests;
    std::vector<double> positions;
    bool ok = true;
    for (int i = 0; i < runs; ++i) {
        const Run run = measure(server, firstRequestNs, tracks);
        // A failed run is left out of both medians and makes the program return 1, but the
        // remaining runs still go on.
        if (run.firstRequestMs < 0 || run.firstPositionMs < 0) {
            std::fprintf(stderr, "run %d: playback did not start\n", i + 1);
            ok = false;
            continue;
        }
        if (i == 0) {
            std::printf(
                "first run (opens libmpv): first audio request %.1f ms, first position %.1f "
                "ms\n",
                run.firstRequestMs, run.firstPositionMs);
            // The first run is kept out of the medians unless it is the only one: with the default
            // 7 runs, the medians cover 6.
            if (runs > 1) {
                continue;
            }
        }
        requests.push_back(run.firstRequestMs);
        positions.push_back(run.firstPositionMs);
    }
    std::printf(
        "playFromQueue(%d tracks) -> first byte of audio requested: median %.1f ms over %zu "
        "runs\n",
        kTracks, bench::median(requests), requests.size());
    std::printf(
        "playFromQueue(%d tracks) -> first position update while playing: median %.1f ms "
        "over %zu runs\n",
        kTracks, bench::median(positions), positions.size());
    std::fflush(stdout);
    return ok ? 0 : 1;
}
