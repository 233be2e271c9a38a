// What playback costs the process: CPU time (user + system, whole process,
// the loopback server's thread included) over a stretch of playback with
// ao=null while the app's root view shows "/player" in an offscreen window,
// as a percentage of one core. The same page without playback, over a
// quarter of that time, is printed first as the baseline. (A benchmark may
// spin an event loop of its own; the app never does.) Resident memory is
// printed at the end.
//
// The scene graph is chosen as the app chooses it; `--renderer=software` or
// `--renderer=opengl` forces it. `--floor` shows a bare window instead of the
// app: one label with the position as "m:ss", updated by the same player,
// which is what any window that shows playback must at least cost. Run it on
// a display (QT_QPA_PLATFORM=xcb under Xvfb) to compare the renderers.
//
//   build/bench/playback_cpu_bench [seconds] [--renderer=...] [--floor]   (default: 60 s)

#include <qcoro/qcorotask.h>
#include <sys/resource.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <functional>
#include <memory>

#include "app.h"
#include "app_screens.h"
#include "bench_stats.h"
#include "core/audio/audio_handler_provider.h"
#include "core/audio/player.h"
#include "core/audio/vorelune_audio_handler.h"
#include "core/di/container.h"
#include "core/models/track.h"
#include "core/navigation/app_router.h"
#include "core/settings/settings_repository.h"
#include "core/utils/clock.h"
#include "core/utils/clock_provider.h"
#include "core/utils/random.h"
#include "platform/mpv_audio_engine.h"
#include "platform/scene_graph_backend.h"
#include "shared/theme/theme_state.h"
#include "shared/views/router_view.h"
#include "shared/views/tinted_image_provider.h"
#include "shared/views/view_url.h"
#include "support/fake_preferences_store.h"
#include "support/generated_audio.h"
#include "support/loopback_server.h"
#include "support/screen_overrides.h"

namespace {

using namespace vorelune;
using namespace std::chrono_literals;

// User and system CPU time of the whole process, in seconds.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the event loop for `span`, or until `done` (checked on every change of
// `signal`'s sender) holds.
template <class Sender, class Signal>
void runUntil(std::chrono::milliseconds span, const Sender* sender, Signal signal,
              const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    if (sender) {
        QObject::connect(sender, signal, &loop, [&] {
            if (done()) {
                loop.quit();
            }
        });
    }
    loop.exec();
}

void runFor(std::chrono::milliseconds span) {
    runUntil(span, static_cast<const QObject*>(nullptr), &QObject::destroyed, {});
}

// CPU used over `span` of the event loop, as a percentage of one core.
double cpuPercentOver(std::chrono::milliseconds span) {
    QElapsedTimer wall;
    const double before = cpuSeconds();
    wall.start();
    runFor(span);
    const double used = cpuSeconds() - before;
    return 100.0 * used / (static_cast<double>(wall.nsecsElapsed()) / 1e9);
}

// The floor's model: the player's position as a property.
class PositionSource : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint64 positionMs READ positionMs NOTIFY positionChanged)
public:
    explicit PositionSource(AudioPlayer& player) : player_(player) {
        connect(&player, &AudioPlayer::positionChanged, this, &PositionSource::positionChanged);
    }
    qint64 positionMs() const { return player_.position().count(); }
Q_SIGNALS:
    void positionChanged();

private:
    AudioPlayer& player_;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    // mpv reads numbers with the C locale.
    std::setlocale(LC_NUMERIC, "C");
    QQuickStyle::setStyle(QStringLiteral("Material"));
    const QStringList arguments = app.arguments();
    const bool floor = arguments.contains(QStringLiteral("--floor"));
    double seconds = 60.0;
    for (const QString& argument : arguments.mid(1)) {
        if (!argument.startsWith(u'-')) {
            seconds = std::max(1.0, argument.toDouble());
        }
    }
    const SceneGraphChoice renderer = chooseSceneGraphBackend(arguments);
    std::printf("scene graph: %s (%s)%s\n",
                !renderer.backend                                  ? "Qt's default"
                : *renderer.backend == SceneGraphBackend::Software ? "software"
                                                                   : "OpenGL",
                qPrintable(renderer.reason), floor ? ", bare window (floor)" : "");
    const auto span = std::chrono::milliseconds(static_cast<qint64>(seconds * 1000));

    // Tracks long enough to play through the whole measure.
    test::LoopbackServer server;
    const auto length = std::chrono::milliseconds(span + 30s);
    server.onRequest("GET", QStringLiteral("/stream/a.wav"),
                     test::audioFile(test::sineWav(length, 44100)));
    const QList<Track> tracks{Track({.id = QStringLiteral("a"),
                                     .title = QStringLiteral("Longue piste"),
                                     .artist = QStringLiteral("Banc d'essai"),
                                     .streamUrl = QStringLiteral("/stream/a.wav"),
                                     .durationMs = length.count()})};

    test::FakePreferencesStore store;
    store.seed(QStringLiteral("server_url"), server.baseUrl());
    store.seed(QStringLiteral("auth_token"), QStringLiteral("bench-token"));
    store.seed(QStringLiteral("refresh_token"), QStringLiteral("bench-refresh"));
    store.seed(QStringLiteral("token_expires_at"), qint64{4'000'000'000'000});
    auto clock = std::make_shared<SystemClock>();
    auto settings = std::make_shared<SettingsRepository>(store, *clock);
    auto handler = std::make_shared<VoreluneAudioHandler>(
        std::make_unique<MpvAudioEngine>(MpvOptions{.audioOutput = QStringLiteral("null")}), clock,
        std::make_shared<SeededUniformRandom>(1));

    std::vector<di::Override> overrides = test::screenOverrides(settings);
    overrides.push_back(di::overrideWithValue(audioHandlerProvider, handler));
    overrides.push_back(di::overrideWithValue(clockProvider, std::shared_ptr<Clock>(clock)));
    di::Container container(std::move(overrides));
    VoreluneApp root(container, appScreens());

    PositionSource positionSource(handler->player());
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    TintedImageProvider::install(engine);
    QQuickWindow window;
    window.resize(1280, 800);
    QQmlComponent component(&engine);
    if (floor) {
        component.setData(
            "import QtQuick\n"
            "Rectangle { required property QtObject player; anchors.fill: parent; color: 'black'\n"
            "  Text { anchors.centerIn: parent; color: 'white'; font.pixelSize: 14\n"
            "    text: { const s = Math.floor(parent.player.positionMs / 1000);\n"
            "            return Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0') } } }\n",
            QUrl());
    } else {
        component.loadUrl(viewUrl(QStringLiteral("VoreluneAppView")));
    }
    QObject* const model =
        floor ? static_cast<QObject*>(&positionSource) : static_cast<QObject*>(&root);
    std::unique_ptr<QQuickItem> view(
        qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{floor ? QStringLiteral("player") : QStringLiteral("app"), QVariant::fromValue(model)},
             {QStringLiteral("parent"), QVariant::fromValue(window.contentItem())}})));
    if (!view) {
        std::fprintf(stderr, "root view: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    if (!floor) {
        root.bindTheme(ThemeState::of(engine));
    }
    window.show();
    if (!floor) {
        root.routerView()->router()->go(QStringLiteral("/player"));
    }
    runFor(1s);
    std::printf("page shown: %s\n",
                floor ? "bare label" : qPrintable(root.routerView()->router()->location()));

    const auto idleSpan = std::max(std::chrono::milliseconds(1s), span / 4);
    const double idle = cpuPercentOver(idleSpan);
    std::printf("CPU without playback over %.1f s: %.2f %% of one core\n",
                static_cast<double>(idleSpan.count()) / 1000, idle);

    bool failed = false;
    Player player(handler, settings);
    [](Player& player, QList<Track> tracks, bool& failed) -> QCoro::Task<> {
        try {
            co_await player.playFromQueue(std::move(tracks), 0);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "playFromQueue failed: %s\n", error.what());
            failed = true;
        }
    }(player, tracks, failed);
    auto running = [&] {
        return handler->player().playing() && handler->player().position() > 0ms;
    };
    if (!failed && !running()) {
        runUntil(20s, &handler->player(), &AudioPlayer::positionChanged, running);
    }
    if (!running()) {
        std::fprintf(stderr, "playback did not start\n");
        return 1;
    }

    const auto from = handler->player().position();
    int frames = 0;
    int positions = 0;
    const auto countFrames =
        QObject::connect(&window, &QQuickWindow::frameSwapped, [&frames] { ++frames; });
    const auto countPositions = QObject::connect(&handler->player(), &AudioPlayer::positionChanged,
                                                 [&positions] { ++positions; });
    const double playing = cpuPercentOver(span);
    QObject::disconnect(countFrames);
    QObject::disconnect(countPositions);
    const auto played = handler->player().position() - from;
    std::printf(
        "CPU while playing (ao=null) over %.1f s: %.2f %% of one core "
        "(%.1f s of audio played)\n",
        seconds, playing, static_cast<double>(played.count()) / 1000);
    std::printf("frames drawn: %.1f per second, for %.1f position updates per second\n",
                frames / seconds, positions / seconds);
    std::printf("resident memory: %.0f MB\n", vorelune::bench::residentMb());
    std::fflush(stdout);
    view.reset();
    return 0;
}

#include "playback_cpu_bench.moc"
