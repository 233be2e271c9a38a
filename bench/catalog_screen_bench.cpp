// The catalogue screen against the demo server on loopback: the time from
// opening "/catalog" to the first frame that shows track rows, the peak
// memory of this process at that point, and the frame times while the track
// list is scrolled from the top (one step per frame, to the bottom or for
// 4,000 frames).
//
//   build/bench/catalog_screen_bench <tracks> [scroll-step-px]
//   bench/catalog_screen.sh            runs 60 and 10,000 tracks, prints the ratios
//
// Under the offscreen platform with the software scene graph unless the
// environment says otherwise. The demo server is another process, so the
// peak memory is the client's alone.

#include <sys/resource.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "bench_stats.h"
#include "app.h"
#include "app_screens.h"
#include "core/audio/audio_handler_provider.h"
#include "core/audio/vorelune_audio_handler.h"
#include "core/navigation/app_router.h"
#include "core/settings/settings_repository.h"
#include "core/settings/settings_repository_provider.h"
#include "core/utils/clock.h"
#include "core/utils/random.h"
#include "shared/theme/theme_state.h"
#include "shared/views/router_view.h"
#include "shared/views/tinted_image_provider.h"
#include "shared/views/track_list_model.h"
#include "shared/views/view_url.h"
#include "support/app_root_fixture.h"
#include "support/async.h"
#include "support/demo_server_harness.h"
#include "support/fake_audio_engine.h"
#include "support/fake_preferences_store.h"

namespace {

using namespace vorelune;
using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

double msSince(SteadyClock::time_point start) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

double peakRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return -1;
    }
    std::sort(values.begin(), values.end());
    const auto at = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// Runs the event loop until `done` holds (checked after every frame and every
// 5 ms), or `limit` passes; false on time-out.
bool waitFor(QQuickWindow& window, const std::function<bool()>& done,
             std::chrono::milliseconds limit) {
    if (done()) {
        return true;
    }
    QEventLoop loop;
    QTimer poll;
    poll.start(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// The visible list view under `root` whose model is a track list with rows.
QQuickItem* findTrackList(QQuickItem* root) {
    if (!root || !root->isVisible()) {
        return nullptr;
    }
    if (root->inherits("QQuickListView")) {
        auto* model = qobject_cast<TrackListModel*>(root->property("model").value<QObject*>());
        if (model && model->count() > 0 && root->property("count").toInt() > 0) {
            return root;
        }
    }
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findTrackList(child)) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) {
        qputenv("QT_QUICK_BACKEND", "software");
    }
    qputenv("no_proxy", "127.0.0.1,localhost");
    QGuiApplication application(argc, argv);
    const int tracks = argc > 1 ? std::max(60, QByteArray(argv[1]).toInt()) : 10000;
    const double step = argc > 2 ? std::max(1.0, QByteArray(argv[2]).toDouble()) : 240.0;

    test::DemoServerHarness demo;
    if (!demo.start({QStringLiteral("--catalog-size"), QString::number(tracks),
                     QStringLiteral("--auto-approve")})) {
        std::fprintf(stderr, "the demo server did not start\n");
        return 1;
    }
    const test::Tokens tokens = demo.signIn();

    test::FakePreferencesStore store;
    store.seed(QStringLiteral("server_url"), demo.baseUrl());
    auto clock = std::make_shared<SystemClock>();
    auto settings = std::make_shared<SettingsRepository>(store, *clock);
    test::await(settings->setAuthSession(settings->serverOrigin(),
                                         QString::fromStdString(tokens.access), tokens.expiresIn,
                                         QString::fromStdString(tokens.refresh)));
    auto handler = std::make_shared<VoreluneAudioHandler>(
        std::make_unique<test::FakeAudioEngine>(), clock, std::make_shared<SeededUniformRandom>(1));
    auto container = std::make_unique<di::Container>(std::vector<di::Override>{
        di::overrideWithValue(settingsRepositoryProvider, settings),
        di::overrideWithValue(audioHandlerProvider, handler),
        test::noUpdateStore(),
    });
    auto app = std::make_unique<VoreluneApp>(*container, appScreens());

    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    TintedImageProvider::install(engine);
    QQuickWindow window;
    window.resize(1280, 800);
    QQmlComponent component(&engine, viewUrl(QStringLiteral("VoreluneAppView")));
    std::unique_ptr<QQuickItem> view(
        qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{QStringLiteral("app"), QVariant::fromValue(static_cast<QObject*>(app.get()))},
             {QStringLiteral("parent"), QVariant::fromValue(window.contentItem())}})));
    if (!view) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    app->bindTheme(ThemeState::of(engine));
    window.show();

    AppRouter& router = *app->routerView()->router();
    if (!waitFor(
            window, [&] { return router.location() == QStringLiteral("/home"); }, 20s)) {
        std::fprintf(stderr, "the app did not reach the home page (at %s)\n",
                     qPrintable(router.location()));
        return 1;
    }
    // The home page asks for the same track list; let it settle so that the
    // catalogue screen is measured on its own.
    waitFor(
        window, [] { return false; }, 1500ms);

    // 1. Opening the catalogue: its providers are still held by the home
    //    page's watchers only while it is shown, so this includes the fetch
    //    when they were dropped.
    const auto opened = SteadyClock::now();
    router.go(QStringLiteral("/catalog"));
    QQuickItem* list = nullptr;
    bool rowsDrawn = false;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
        if (!list) {
            list = findTrackList(window.contentItem());
        } else {
            rowsDrawn = true;
        }
    });
    if (!waitFor(
            window, [&] { return rowsDrawn; }, 60s)) {
        std::fprintf(stderr, "no track rows were drawn\n");
        return 1;
    }
    const double firstRowsMs = msSince(opened);
    const double peakMiB = peakRssMiB();
    // What the client holds once the list is shown, the parse's garbage gone.
    waitFor(
        window, [] { return false; }, 500ms);
    std::printf("tracks=%d first_rows_ms=%.1f peak_rss_mib=%.1f resident_mib=%.1f\n", tracks,
                firstRowsMs, peakMiB, vorelune::bench::residentMb());
    std::fflush(stdout);

    // 2. Scrolling from the top, one step per frame, to the bottom or for
    // kMaxScrollFrames frames, whichever comes first (the same steps for any
    // length of list).
    constexpr std::size_t kMaxScrollFrames = 4000;
    std::vector<double> frames;
    auto last = SteadyClock::now();
    bool scrolling = true;
    QObject::disconnect(&window, &QQuickWindow::frameSwapped, &window, nullptr);
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
        if (!scrolling) {
            return;
        }
        const auto now = SteadyClock::now();
        frames.push_back(std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
        const double height = list->height();
        const double end = list->property("contentHeight").toDouble() - height +
                           list->property("originY").toDouble();
        const double y = list->property("contentY").toDouble();
        if (y >= end - 0.5 || frames.size() > kMaxScrollFrames) {
            scrolling = false;
            return;
        }
        list->setProperty("contentY", std::min(end, y + step));
        window.update();
    });
    last = SteadyClock::now();
    list->setProperty("contentY", list->property("contentY").toDouble() + step);
    window.update();
    waitFor(
        window, [&] { return !scrolling; }, 600s);
    if (!frames.empty()) {
        frames.erase(frames.begin());  // the first interval started before the first step
    }
    std::printf(
        "tracks=%d scroll_frames=%zu frame_median_ms=%.2f frame_p95_ms=%.2f "
        "peak_rss_mib=%.1f\n",
        tracks, frames.size(), percentile(frames, 0.5), percentile(frames, 0.95), peakRssMiB());
    view.reset();
    app.reset();
    container.reset();
    return 0;
}
