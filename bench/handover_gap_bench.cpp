// The hand-over from one stream to the next on the real-time null output: the
// wall time between the last position of the first stream and the first one
// of the second, less the audio that had to play in between. Real mpv against
// a loopback server of generated audio; a fresh engine for each run. Measured
// twice: with a second stream that answers at once, and with one whose
// server takes 500 ms to answer.
//
//   build/bench/handover_gap_bench [runs]   (default: 7)

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <optional>
#include <vector>

#include "bench_stats.h"
#include "platform/mpv_audio_engine.h"
#include "support/generated_audio.h"
#include "support/loopback_server.h"

namespace {

using namespace vorelune;
using namespace std::chrono_literals;

constexpr qint64 kTrackMs = 1500;

struct Sample {
    qint64 at;
    qint64 position;
    int advanced;
};

// The gap of one hand-over in milliseconds, or nothing when it did not happen.
std::optional<qint64> measure(test::LoopbackServer& server, const QString& second) {
    MpvAudioEngine engine(MpvOptions{.audioOutput = QStringLiteral("null")});
    std::vector<Sample> samples;
    int advanced = 0;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QObject::connect(&engine, &AudioEngine::advancedToNext, &loop, [&] { ++advanced; });
    QObject::connect(&engine, &AudioEngine::positionChanged, &loop, [&] {
        samples.push_back({clock.elapsed(), engine.position().count(), advanced});
    });
    QObject::connect(&engine, &AudioEngine::stateChanged, &loop, [&] {
        if (engine.state() == EngineState::ended) {
            loop.quit();
        }
    });
    QObject::connect(&engine, &AudioEngine::failed, &loop, &QEventLoop::quit);
    QTimer::singleShot(10s, &loop, &QEventLoop::quit);
    engine.load({QUrl(server.url(QStringLiteral("/one.wav"))), {}});
    engine.setNext(EngineSource{QUrl(server.url(second)), {}});
    engine.play();
    loop.exec();

    std::optional<Sample> before;
    std::optional<Sample> after;
    for (const auto& sample : samples) {
        if (sample.advanced == 0) {
            before = sample;
        } else if (!after && sample.position > 0) {
            after = sample;
        }
    }
    if (advanced != 1 || !before || !after) {
        return std::nullopt;
    }
    const qint64 audio = (kTrackMs - before->position) + after->position;
    return (after->at - before->at) - audio;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // mpv reads numbers with the C locale.
    std::setlocale(LC_NUMERIC, "C");
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 7;

    test::LoopbackServer server;
    const auto serveAudio = test::audioFile(test::sineWav(std::chrono::milliseconds{kTrackMs}));
    server.onRequest("GET", QStringLiteral("/one.wav"), serveAudio);
    server.onRequest("GET", QStringLiteral("/two.wav"), serveAudio);

    server.onRequest("GET", QStringLiteral("/slow.wav"),
                     [serveAudio](const test::RecordedRequest& request) {
                         return serveAudio(request).delayHeaders(500ms);
                     });

    bool ok = true;
    for (const auto& [second, label] :
         {std::pair{QStringLiteral("/two.wav"), "second stream at once"},
          std::pair{QStringLiteral("/slow.wav"), "second stream after 500 ms"}}) {
        std::vector<double> gaps;
        for (int i = 0; i < runs; ++i) {
            const auto gap = measure(server, second);
            if (!gap) {
                std::fprintf(stderr, "%s, run %d: no hand-over\n", label, i + 1);
                ok = false;
                continue;
            }
            gaps.push_back(static_cast<double>(*gap));
        }
        if (!gaps.empty()) {
            std::printf(
                "hand-over gap on the null output, %s: median %.1f ms, worst %.0f ms over %zu "
                "runs\n",
                label, bench::median(gaps), *std::max_element(gaps.begin(), gaps.end()),
                gaps.size());
        }
    }
    std::fflush(stdout);
    return ok ? 0 : 1;
}
