#include <gtest/gtest.h>
#include <unistd.h>

#include <QAccessible>
#include <QElapsedTimer>
#include <QImage>
#include <QMap>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <random>

#include "app/app_flow_fixture.h"
#include "core/audio/player.h"
#include "core/images/cover_image_cache.h"
#include "core/session/bearer_rule.h"
#include "platform/cover_image_provider.h"
#include "platform/cover_network_cache.h"
#include "platform/image_memory_cache.h"
#include "shared/views/dialog_host.h"
#include "shared/views/qml_view_helpers.h"
#include "shared/views/track_artwork_context.h"

#if defined(__SANITIZE_ADDRESS__)
#define VORELUNE_WALK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORELUNE_WALK_SANITIZED 1
#endif
#endif
#ifdef VORELUNE_WALK_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

namespace vorelune {
namespace {

using namespace std::chrono_literals;
using Ms = std::chrono::milliseconds;

// The sanitizers slow everything down several times: a shorter walk there.
#ifdef VORELUNE_WALK_SANITIZED
constexpr int kDefaultSeconds = 30;
#else
constexpr int kDefaultSeconds = 60;
#endif
constexpr unsigned long long kDefaultSeed = 2;

const QString kCatalog = QStringLiteral("/api/vorelune/apps/v2/catalog");
const QString kCovers = QStringLiteral("/api/vorelune/apps/v2/covers");
const QString kOlderCovers = QStringLiteral("/api/vorelune/apps/covers");
const QString kLibrary = QStringLiteral("/api/vorelune/apps/v2/library");
const QString kPlaylists = QStringLiteral("/api/vorelune/apps/v2/playlists");

// Sizes on either side of the layout's breakpoints: extended rail, compact
// rail, bottom bar (narrow, or portrait under the desktop width) and a tall
// desktop window.
constexpr std::array<QSize, 7> kSizes = {QSize(1300, 820), QSize(1090, 760), QSize(1000, 700),
                                         QSize(760, 600),  QSize(700, 900),  QSize(900, 1000),
                                         QSize(1150, 1200)};

// The pages with the most to do: their destinations and tiles are chosen
// three times as often as others.
const QStringList kBusyPages = {"Accueil", "Explorer", "Favoris", "Albums"};
// The tabs whose tiles and rows open further pages, chosen as often.
const QStringList kBusyTabs = {"Albums", "Playlists"};
const QStringList kTabs = {"tracksTab",    "albumsTab", "favoritesTab",
                           "playlistsTab", "queueTab",  "lyricsTab"};
const QStringList kLinks = {"homeSearch", "homeProfile", "seeAllAlbums", "catalogSearch",
                            "exploreButton"};
const QStringList kPlayerButtons = {"playPauseButton",    "nextButton",          "previousButton",
                                    "shuffleButton",      "repeatButton",        "miniPlayerNext",
                                    "miniPlayerPrevious", "miniPlayerPlayPause", "miniPlayerVolume",
                                    "fullPlayerVolume"};
const QStringList kScrollables = {"homeScroller",  "trackList",     "albumGrid",
                                  "favoritesList", "playlistsList", "searchResults",
                                  "playlistTracks"};
const QStringList kSearchTexts = {"a", "la", "le vent", "nuit", "ondes", "café", "ét", "zq"};

// Rules armed while the walk runs: storms of gateway errors, JSON cut short,
// answers cut halfway, bursts of slowness.
const QStringList kServerFaults = {
    "503x12@" + kCatalog,      "502x8@" + kCovers,          "504x6@" + kLibrary,
    "500x2@" + kCatalog,       "503x6@" + kPlaylists,       "malformedx3@" + kCatalog,
    "malformedx2@" + kLibrary, "malformedx2@" + kPlaylists, "dropx6@" + kCovers,
    "dropx3@" + kCatalog,      "latency:1500x8@" + kCovers, "latency:1200x4@" + kCatalog};

// The server's faults for the whole run: every catalogue, cover and library
// answer is late, a share of them are gateway errors, a share are cut off.
QStringList faultSwitches(unsigned long long seed) {
    QStringList switches{"--seed", QString::number(seed), "--fail-rate-5xx",
                         "0.08",   "--drop-rate",         "0.04"};
    for (const QString& prefix : {kCatalog, kCovers, kOlderCovers, kLibrary, kPlaylists}) {
        switches << "--fault-path" << prefix;
    }
    for (const QString& rule :
         {"latency:400@" + kCovers, "latency:400@" + kOlderCovers, "latency:250@" + kCatalog,
          "latency:150@" + kLibrary, "latency:150@" + kPlaylists}) {
        switches << "--fault" << rule;
    }
    return switches;
}

template <typename T>
T fromEnvironment(const char* name, T fallback) {
    bool ok = false;
    const qulonglong value = qEnvironmentVariable(name).toULongLong(&ok);
    return ok ? static_cast<T>(value) : fallback;
}

// What a crash leaves on stderr: the seed and the last steps. It is written
// out ahead of each step, so that a signal handler (or the sanitizers' death
// callback) only has to copy it with write(2), once.
char crashText[16384];
size_t crashLength = 0;
volatile std::sig_atomic_t crashWritten = 0;

void writeCrashText() {
    if (crashLength > 0 && !crashWritten) {
        crashWritten = 1;
        const ssize_t written = ::write(STDERR_FILENO, crashText, crashLength);
        static_cast<void>(written);
    }
}

constexpr std::array<int, 5> kFatalSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
std::array<struct sigaction, kFatalSignals.size()> previousActions{};

// Writes the crash text, then hands the signal to whoever had it before (the
// default action, or AddressSanitizer's report): a fault happens again as
// the handler returns, a signal that was sent is sent again.
extern "C" void onFatalSignal(int signal, siginfo_t* info, void*) {
    writeCrashText();
    for (size_t i = 0; i < kFatalSignals.size(); ++i) {
        if (kFatalSignals[i] == signal) {
            sigaction(signal, &previousActions[i], nullptr);
        }
    }
    if (info->si_code <= 0) {
        std::raise(signal);
    }
}

// Prints the crash text on a fatal signal, or when a sanitizer ends the
// process, while it lives.
class CrashReport {
public:
    CrashReport() {
        struct sigaction action = {};
        action.sa_sigaction = &onFatalSignal;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < kFatalSignals.size(); ++i) {
            sigaction(kFatalSignals[i], &action, &previousActions[i]);
        }
#ifdef VORELUNE_WALK_SANITIZED
        __sanitizer_set_death_callback(&writeCrashText);
#endif
    }
    ~CrashReport() {
#ifdef VORELUNE_WALK_SANITIZED
        __sanitizer_set_death_callback(nullptr);
#endif
        for (size_t i = 0; i < kFatalSignals.size(); ++i) {
            sigaction(kFatalSignals[i], &previousActions[i], nullptr);
        }
        crashLength = 0;
    }
    CrashReport(const CrashReport&) = delete;
    CrashReport& operator=(const CrashReport&) = delete;

    void set(const QByteArray& text) {
        crashLength = std::min(static_cast<size_t>(text.size()), sizeof crashText);
        std::memcpy(crashText, text.constData(), crashLength);
    }
};

// The last steps of the walk, for a replay.
class Trail {
public:
    static constexpr int kKept = 20;

    Trail(unsigned long long seed, int seconds) : seed_(seed), seconds_(seconds) {}

    void begin(int index, double at, const QString& what, const QString& location) {
        index_ = index;
        lines_.push_back(QStringLiteral("  #%1 %2s at %3: %4")
                             .arg(index)
                             .arg(at, 0, 'f', 1)
                             .arg(location, what));
    }
    // A step that found nothing to act on leaves no line (but for a replay).
    void drop() {
        if (verbose_) {
            std::fprintf(stderr, "%s -> nothing to act on\n", qPrintable(lines_.back()));
        }
        lines_.pop_back();
    }
    void finish(const QString& outcome) {
        lines_.back() += QStringLiteral(" -> ") + outcome;
        if (lines_.size() > kKept) {
            lines_.pop_front();
        }
        if (verbose_) {
            std::fprintf(stderr, "%s\n", qPrintable(lines_.back()));
        }
    }

    QString text() const {
        QString out = QStringLiteral(
                          "random walk: seed %1, step %2 (replay: VORELUNE_RANDOM_WALK_SEED=%1 "
                          "VORELUNE_RANDOM_WALK_SECONDS=%3)\nlast steps:\n")
                          .arg(seed_)
                          .arg(index_)
                          .arg(seconds_);
        for (const QString& line : lines_) {
            out += line + QLatin1Char('\n');
        }
        return out;
    }

private:
    unsigned long long seed_;
    int seconds_;
    int index_ = -1;
    std::deque<QString> lines_;
    // Every step as it ends, for a replay.
    bool verbose_ = qEnvironmentVariableIntValue("VORELUNE_RANDOM_WALK_VERBOSE") != 0;
};

// QML and Qt Quick report with the document's address, or as "QML Type" when
// they have none; the app's own log categories do neither.
bool isQmlWarning(const QString& message) {
    return message.contains(QLatin1String(".qml")) || message.contains(QLatin1String("QML ")) ||
           message.startsWith(QLatin1String("<Unknown File>"));
}

// A cover the server failed (a gateway error, a connection cut) ends in Qt
// Quick's load error, which it prints against the artwork's image; the
// placeholder stays, as it should under these faults.
bool isFailedCover(const QString& message) {
    static const QRegularExpression failure(
        QStringLiteral(R"(TrackArtwork\.qml:\d+:\d+: QML QQuickImage: )"
                       R"((the server answered 5\d\d|the request failed \(network error \d+\))$)"));
    return failure.match(message).hasMatch();
}

QString describe(QQuickItem* item) {
    QString what = item->objectName();
    if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item)) {
        const QString name = accessible->text(QAccessible::Name);
        if (!name.isEmpty() && name != what) {
            what = what.isEmpty() ? name : what + QStringLiteral(" \"") + name + QLatin1Char('"');
        }
    }
    return what.isEmpty() ? QString::fromLatin1(item->metaObject()->className()) : what;
}

// The root view in a window of its own, as start-up shows it: covers come
// through the platform's cover cache, whose image provider and artwork context
// are in place before the first page is made.
struct WalkWindow {
    WalkWindow(VoreluneApp& app, di::Container& container, NetworkCoverImageCache& covers,
               std::shared_ptr<SettingsRepository> settings, QSize size) {
        test::prepareEngine(engine);
        CoverImageProvider::install(engine, &covers, sessionHeadersRule(std::move(settings)));
        TrackArtworkContext::bind(engine, container);
        window.resize(size);
        view = test::showAppView(engine, window, app);
        if (view && !QTest::qWaitForWindowExposed(&window)) {
            ADD_FAILURE() << "the window was never exposed";
        }
        QAccessible::setActive(true);
    }
    ~WalkWindow() {
        if (view) {
            test::releaseView(view, window);
        }
        // The covers the pages showed stay in Qt Quick's image cache, their
        // textures in the window's scene graph: both go, the textures on
        // one more frame.
        window.releaseResources();
        window.grabWindow();
    }
    WalkWindow(const WalkWindow&) = delete;
    WalkWindow& operator=(const WalkWindow&) = delete;

    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> view;
};

// The app's root against the demo server with faults on the catalogue, the
// covers and the library, playing through the real mpv engine (null output),
// with covers through the platform's cover cache as start-up wires them.
class RandomWalkTest : public test::AppFlowTest {
protected:
    void SetUp() override {
        seed = fromEnvironment("VORELUNE_RANDOM_WALK_SEED", kDefaultSeed);
        seconds = fromEnvironment("VORELUNE_RANDOM_WALK_SECONDS", kDefaultSeconds);
        std::fprintf(stderr,
                     "random walk: seed %llu for %d s (VORELUNE_RANDOM_WALK_SEED, "
                     "VORELUNE_RANDOM_WALK_SECONDS)\n",
                     seed, seconds);

        // The account's library first, on a server without faults, so that
        // the library's pages have rows; then the server again with them.
        ASSERT_TRUE(demo.start());
        seedLibrary(demo.signIn().access);
        demo.stop();

        AppFlowTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // The cover folder is the test program's own (see test_main.cpp).
        covers = std::make_unique<NetworkCoverImageCache>();
        covers->setMemoryCache(&decoded);
        startApp({di::overrideWithValue(
            coverImageCacheProvider,
            std::shared_ptr<CoverImageCache>(covers.get(), [](CoverImageCache*) {}))});
    }
    QStringList serverSwitches() const override { return faultSwitches(seed); }
    void TearDown() override {
        root.reset();
        // The cover downloads still on their way end before the cache goes
        // (a download cut off by the cache's end never resumes), with the
        // server's rules lifted so that none waits long.
        // A response the image reader queued before the window went may
        // still start one: the cache must stay idle for a moment, not just
        // be idle once.
        if (covers) {
            demo.clearFaults();
            QElapsedTimer idle;
            idle.start();
            EXPECT_TRUE(test::processUntil(
                [&] {
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                    if (!covers->findChildren<CoverFetch*>().isEmpty()) {
                        idle.restart();
                    }
                    return idle.elapsed() >= 500;
                },
                15s));
        }
        AppFlowTest::TearDown();
    }

    // A few favourites and two playlists.
    void seedLibrary(const std::string& token) {
        for (const char* track : {"tr-003", "tr-017", "tr-042", "tr-088", "tr-101"}) {
            EXPECT_EQ(
                demo.sendJson("POST",
                              QStringLiteral("/api/vorelune/apps/v2/library/favorites/toggle"),
                              token, {{"trackId", track}})
                    .status,
                200);
        }
        const std::pair<const char*, std::vector<std::string>> playlists[] = {
            {"Trajets", {"tr-005", "tr-010", "tr-021", "tr-064"}},
            {"Soirées", {"tr-030", "tr-047", "tr-099"}}};
        for (const auto& [name, tracks] : playlists) {
            const test::HttpReply created = demo.sendJson(
                "POST", QStringLiteral("/api/vorelune/apps/v2/playlists"), token, {{"name", name}});
            ASSERT_EQ(created.status, 201);
            const std::string id = created.json()["data"].value("id", std::string());
            EXPECT_EQ(demo.sendJson("POST",
                                    QStringLiteral("/api/vorelune/apps/v2/playlists/%1/tracks")
                                        .arg(QString::fromStdString(id)),
                                    token, {{"track_ids", tracks}})
                          .status,
                      200);
        }
    }

    unsigned long long seed = kDefaultSeed;
    int seconds = kDefaultSeconds;
    ImageMemoryCache decoded;
    std::unique_ptr<NetworkCoverImageCache> covers;
    std::unique_ptr<WalkWindow> root;
};

// A person going through the app for a while, at random, while the server
// misbehaves: pages are left while their data and covers are still on the
// way. Nothing may crash, no view may warn, and the window still answers at
// the end. A step that finds nothing to act on is skipped.
TEST_F(RandomWalkTest, RandomStepsUnderServerFaultsLeaveTheWindowWorking) {
    test::CapturedWarnings warnings;
    root = std::make_unique<WalkWindow>(*app, *container, *covers, settings, kSizes[0]);
    ASSERT_TRUE(root->view);
    QQuickWindow& window = root->window;
    window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(test::processUntil([&] { return shell() != nullptr; }, 30s));

    // The steps drawn and the pauses after them come from one stream, the
    // choices inside a step (which row, which size) from another, so that a
    // seed always draws the same steps whatever the screens showed.
    std::mt19937_64 walk(seed);
    std::mt19937_64 dice(seed ^ 0x9E3779B97F4A7C15ULL);
    auto pick = [&](int count) { return std::uniform_int_distribution<int>(0, count - 1)(dice); };
    auto between = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(dice);
    };

    // --- Finding things on screen as a person sees them.

    // Where a click on `item` lands (at `at`, relative to its size): nowhere
    // when it is hidden, disabled, empty, or cut off by a clipping ancestor or
    // the window's edge.
    auto clickPoint = [&](QQuickItem* item, QPointF at = {0.5, 0.5}) -> std::optional<QPoint> {
        if (!item->isVisible() || !item->isEnabled() || item->width() < 1 || item->height() < 1) {
            return std::nullopt;
        }
        const QPointF point = item->mapToScene({item->width() * at.x(), item->height() * at.y()});
        if (!QRectF(QPointF(), window.size()).contains(point)) {
            return std::nullopt;
        }
        for (QQuickItem* above = item->parentItem(); above; above = above->parentItem()) {
            if (above->clip() && !above->contains(above->mapFromScene(point))) {
                return std::nullopt;
            }
        }
        return point.toPoint();
    };
    auto reachable = [&](const std::function<bool(QQuickItem*)>& match,
                         QQuickItem* under = nullptr) {
        QList<QQuickItem*> found;
        test::collectItems(
            under ? under : window.contentItem(),
            [&](QQuickItem* item) { return match(item) && clickPoint(item).has_value(); }, found);
        return found;
    };
    auto named = [&](const QStringList& names) {
        return reachable([&](QQuickItem* item) { return names.contains(item->objectName()); });
    };
    // Items of `type` in the shown containers of those names, in view or
    // not (clickOneOf scrolls to them).
    auto inside = [&](const QStringList& containers, const char* type) {
        QList<QQuickItem*> boxes;
        test::collectItems(
            window.contentItem(),
            [&](QQuickItem* item) {
                return item->isVisible() && containers.contains(item->objectName());
            },
            boxes);
        QList<QQuickItem*> found;
        for (QQuickItem* box : boxes) {
            test::collectItems(
                box,
                [&](QQuickItem* item) {
                    return item->inherits(type) && item->isVisible() && item->isEnabled();
                },
                found);
        }
        return found;
    };
    // Rows of every track list (TrackListTile): they play, and have a menu.
    auto trackRows = [&] {
        return reachable([](QQuickItem* item) {
            return item->inherits("QQuickItemDelegate") && item->property("durationText").isValid();
        });
    };
    auto pageShown = [&](const QString& location) {
        QList<QQuickItem*> slots;
        test::collectItems(
            window.contentItem(),
            [&](QQuickItem* item) {
                return item->objectName() == QStringLiteral("page:") + location &&
                       item->isVisible();
            },
            slots);
        return !slots.isEmpty();
    };
    DialogHost* dialogs = app->dialogHost();

    // --- Acting as a person does.

    // A click at `at` on the item, or at its centre when that point is cut
    // off; nothing when the item cannot be reached at all.
    auto click = [&](QQuickItem* item, Qt::MouseButton button = Qt::LeftButton,
                     QPointF at = {0.5, 0.5}) -> std::optional<QString> {
        std::optional<QPoint> point = clickPoint(item, at);
        if (!point) {
            point = clickPoint(item);
        }
        if (!point) {
            return std::nullopt;
        }
        const QString what = describe(item);
        QTest::mouseClick(&window, button, Qt::NoModifier, *point);
        return what;
    };
    auto drag = [&](QPoint from, QPoint to, int stepMs) {
        QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, from);
        constexpr int kMoves = 12;
        for (int i = 1; i <= kMoves; ++i) {
            QTest::mouseMove(&window, from + (to - from) * i / kMoves, stepMs);
        }
        QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, to, stepMs);
    };
    // Drags the lists around `item` until it is in view, as a person
    // scrolls to what they want: the innermost list that is itself in view
    // and does not show the item, by at most 40 % of its size at a time.
    auto scrollTo = [&](const QPointer<QQuickItem>& item) {
        for (int drags = 0; drags < 4 && item && !clickPoint(item); ++drags) {
            QQuickItem* list = item->parentItem();
            QPointF by;
            for (; list; list = list->parentItem()) {
                if (!list->inherits("QQuickFlickable") || !clickPoint(list)) {
                    continue;
                }
                const QPointF centre =
                    list->mapFromItem(item, QPointF(item->width() / 2, item->height() / 2));
                const QPointF off = centre - QPointF(list->width() / 2, list->height() / 2);
                auto along = [](double offset, double side) {
                    return std::abs(offset) <= side / 2
                               ? 0.0
                               : std::clamp(offset, -side * 0.4, side * 0.4);
                };
                by = {along(off.x(), list->width()), along(off.y(), list->height())};
                if (!by.isNull()) {
                    break;
                }
            }
            if (!list) {
                return;
            }
            const QPoint from = *clickPoint(list);
            drag(from, from - by.toPoint(), 16);
            test::processFor(300ms);
        }
    };
    // Drags one of the lists in view from `at` (a share of its height) by
    // `by(list)` pixels, down the screen when positive.
    auto dragAList = [&](double at, const std::function<int(QQuickItem*)>& by, int stepMs,
                         const QString& how) -> std::optional<QString> {
        const QList<QQuickItem*> lists = named(kScrollables);
        if (lists.isEmpty()) {
            return std::nullopt;
        }
        QQuickItem* list = lists[pick(static_cast<int>(lists.size()))];
        const std::optional<QPoint> from = clickPoint(list, {0.5, at});
        if (!from) {
            return std::nullopt;
        }
        const QString what = describe(list) + how;
        drag(*from, *from + QPoint(0, by(list)), stepMs);
        return what;
    };
    // `items`, those named in `names` three times over.
    auto favouring = [](const QStringList& names, const QList<QQuickItem*>& items) {
        QList<QQuickItem*> out;
        for (QQuickItem* item : items) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
            const bool favoured = accessible && names.contains(accessible->text(QAccessible::Name));
            for (int i = favoured ? 3 : 1; i > 0; --i) {
                out << item;
            }
        }
        return out;
    };
    auto clickOneOf = [&](const QList<QQuickItem*>& items) -> std::optional<QString> {
        if (items.isEmpty()) {
            return std::nullopt;
        }
        // Lists drop the rows they scroll away from.
        const QPointer<QQuickItem> item = items[pick(static_cast<int>(items.size()))];
        scrollTo(item);
        return item ? click(item) : std::nullopt;
    };
    // Escape for a dialog that is open; whether it went within two seconds.
    auto escapeDialog = [&] {
        QTest::keyClick(&window, Qt::Key_Escape);
        return test::processUntil([&] { return dialogs->count() == 0; }, 2s);
    };
    QStringList findings;
    // A step that opens a dialog waits for it, lets it show a moment and
    // closes it with Escape.
    auto closeWithEscape = [&](const QString& what) -> QString {
        if (!test::processUntil([&] { return dialogs->count() > 0; }, 1500ms)) {
            return what + QStringLiteral(", nothing opened (yet)");
        }
        test::processFor(Ms(between(100, 500)));
        if (!escapeDialog()) {
            findings << what + QStringLiteral(": the dialog stayed open after Escape");
        }
        return what + QStringLiteral(", closed with Escape");
    };

    using Outcome = std::optional<QString>;  // nothing: skipped
    struct Step {
        const char* name;
        int weight;
        std::function<Outcome()> run;
    };
    // One table of what a person does, with how often. A step that finds
    // nothing to act on is drawn again at once, so steps that only some pages
    // offer (a tile, an album, a row) weigh more, to be taken when they can.
    const std::vector<Step> steps = {
        {"destination", 12,
         [&]() -> Outcome {
             return clickOneOf(favouring(kBusyPages, reachable([](QQuickItem* item) {
                                             return item->objectName().startsWith(
                                                 QLatin1String("destination:"));
                                         })));
         }},
        {"quick action", 30,
         [&]() -> Outcome {
             return clickOneOf(
                 favouring(kBusyPages, inside({"quickActions"}, "QQuickAbstractButton")));
         }},
        {"link", 4, [&]() -> Outcome { return clickOneOf(named(kLinks)); }},
        {"tab", 20, [&]() -> Outcome { return clickOneOf(favouring(kBusyTabs, named(kTabs))); }},
        {"open album", 30,
         [&]() -> Outcome {
             return clickOneOf(inside({"albumGrid", "albumStrip"}, "QQuickAbstractButton"));
         }},
        {"open playlist", 30,
         [&]() -> Outcome { return clickOneOf(inside({"playlistsList"}, "QQuickItemDelegate")); }},
        {"back", 5,
         [&]() -> Outcome {
             const QList<QQuickItem*> buttons = named({"backButton"});
             if (!buttons.isEmpty() && pick(3) > 0) {
                 return clickOneOf(buttons);
             }
             QTest::keyClick(&window, Qt::Key_Left, Qt::AltModifier);
             return QStringLiteral("Alt+Left");
         }},
        {"play row", 15,
         [&]() -> Outcome {
             return clickOneOf(trackRows() + inside({"recentTracks"}, "QQuickItemDelegate"));
         }},
        {"row menu", 6,
         [&]() -> Outcome {
             const QList<QQuickItem*> rows = trackRows();
             if (rows.isEmpty()) {
                 return std::nullopt;
             }
             QQuickItem* row = rows[pick(static_cast<int>(rows.size()))];
             const QPointF at(between(20, 80) / 100.0, 0.5);
             const std::optional<QString> clicked = click(row, Qt::RightButton, at);
             if (!clicked) {
                 return std::nullopt;
             }
             return closeWithEscape(*clicked + QStringLiteral(", menu"));
         }},
        {"search: type", 3,
         [&]() -> Outcome {
             QList<QQuickItem*> fields = named({"searchField"});
             if (fields.isEmpty()) {
                 QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
                 test::processUntil([&] { return !named({"searchField"}).isEmpty(); }, 1500ms);
                 fields = named({"searchField"});
                 if (fields.isEmpty()) {
                     return std::nullopt;
                 }
             }
             if (!click(fields.front())) {
                 return std::nullopt;
             }
             // Half the time over what the field holds.
             const bool replace = pick(2) == 0;
             if (replace) {
                 QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
             }
             const QString text = kSearchTexts[pick(static_cast<int>(kSearchTexts.size()))];
             for (const QChar letter : text) {
                 QTest::sendKeyEvent(QTest::Click, &window,
                                     static_cast<Qt::Key>(letter.toUpper().unicode()),
                                     QString(letter), Qt::NoModifier);
             }
             return QStringLiteral("%1 \"%2\"").arg(replace ? "typed over" : "typed", text);
         }},
        {"search: clear", 2,
         [&]() -> Outcome {
             if (const Outcome cleared = clickOneOf(named({"clearButton"}))) {
                 return cleared;
             }
             const QList<QQuickItem*> fields = named({"searchField"});
             if (fields.isEmpty()) {
                 return std::nullopt;
             }
             if (!click(fields.front())) {
                 return std::nullopt;
             }
             QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClick(&window, Qt::Key_Backspace);
             return QStringLiteral("Ctrl+A, Backspace");
         }},
        {"full player", 4,
         [&]() -> Outcome {
             // On the bar's title, away from its buttons.
             const QList<QQuickItem*> bars = named({"miniPlayerOpen"});
             if (bars.isEmpty()) {
                 return std::nullopt;
             }
             return click(bars.front(), Qt::LeftButton, {0.3, 0.5});
         }},
        {"player button", 4, [&]() -> Outcome { return clickOneOf(named(kPlayerButtons)); }},
        {"collapse player", 3, [&]() -> Outcome { return clickOneOf(named({"collapseButton"})); }},
        {"lyrics", 2,
         [&]() -> Outcome {
             const std::optional<QString> clicked = clickOneOf(named({"lyricsButton"}));
             if (!clicked) {
                 return std::nullopt;
             }
             return closeWithEscape(*clicked);
         }},
        {"keys", 3,
         [&]() -> Outcome {
             switch (pick(4)) {
                 case 0:
                     QTest::keyClick(&window, Qt::Key_Space);
                     return QStringLiteral("Space");
                 case 1:
                     QTest::keyClick(&window, Qt::Key_Right, Qt::ControlModifier);
                     return QStringLiteral("Ctrl+Right");
                 case 2:
                     QTest::keyClick(&window, Qt::Key_L, Qt::ControlModifier);
                     return closeWithEscape(QStringLiteral("Ctrl+L"));
                 default:
                     QTest::keyClick(&window, '?');
                     return closeWithEscape(QStringLiteral("?"));
             }
         }},
        {"resize", 5,
         [&]() -> Outcome {
             QSize size = kSizes[pick(static_cast<int>(kSizes.size()))];
             if (size == window.size()) {
                 size =
                     kSizes[(std::find(kSizes.begin(), kSizes.end(), size) - kSizes.begin() + 1) %
                            kSizes.size()];
             }
             window.resize(size);
             return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
         }},
        {"pull to refresh", 5,
         [&]() -> Outcome { return dragAList(0.15, [](QQuickItem*) { return 260; }, 16, {}); }},
        {"scroll", 6,
         [&]() -> Outcome {
             const bool down = pick(3) > 0;
             return dragAList(
                 down ? 0.85 : 0.2,
                 [down](QQuickItem* list) {
                     const int by = static_cast<int>(list->height() * 0.6);
                     return down ? -by : by;
                 },
                 5, down ? QStringLiteral(", down") : QStringLiteral(", up"));
         }},
        {"retry", 4,
         [&]() -> Outcome {
             return clickOneOf(named({"retryButton", "homeRetry"}));
         }},
        {"server fault", 4,
         [&]() -> Outcome {
             const QString rule = kServerFaults[pick(static_cast<int>(kServerFaults.size()))];
             if (!demo.armFault(rule)) {
                 return std::nullopt;
             }
             return rule;
         }},
    };
    std::vector<int> weights;
    for (const Step& step : steps) {
        weights.push_back(step.weight);
    }
    std::discrete_distribution<int> chooseStep(weights.begin(), weights.end());

    // --- The walk.

    Trail trail(seed, seconds);
    CrashReport crash;
    QMap<QString, int> taken;
    QMap<QString, int> skipped;
    // Each distinct QML warning: how often, and the step it first came after.
    QMap<QString, std::pair<int, int>> qmlWarnings;
    // The rest (the app's log lines under faults, Qt's own): listed only.
    QMap<QString, int> otherWarnings;
    // Covers that ended in a load error under the faults: counted only.
    int failedCovers = 0;
    int total = 0;
    qsizetype warningsSeen = 0;
    auto sortWarnings = [&](int index) {
        for (; warningsSeen < warnings.messages.size(); ++warningsSeen) {
            const QString& message = warnings.messages[warningsSeen];
            if (isFailedCover(message)) {
                ++failedCovers;
            } else if (isQmlWarning(message)) {
                auto& [count, first] = qmlWarnings[message];
                first = count++ == 0 ? index : first;
            } else {
                ++otherWarnings[message.left(160)];
            }
        }
    };
    QElapsedTimer clockOn;
    clockOn.start();
    while (clockOn.elapsed() < seconds * 1000LL) {
        const Step& step = steps[static_cast<size_t>(chooseStep(walk))];
        const QString name = QString::fromLatin1(step.name);
        const Ms settle(std::uniform_int_distribution<int>(50, 800)(walk));
        trail.begin(total, clockOn.elapsed() / 1000.0, name, router().location());
        crash.set(trail.text().toUtf8());
        // A dialog left open (one that showed late) goes first, as a person
        // would close it.
        if (dialogs->count() > 0 && !escapeDialog()) {
            findings << QStringLiteral("step %1: a dialog stayed open after Escape").arg(total);
        }
        const Outcome outcome = step.run();
        if (!outcome) {
            // Another step at once: only what is done takes time.
            trail.drop();
            ++skipped[name];
            continue;
        }
        trail.finish(*outcome);
        crash.set(trail.text().toUtf8());
        ++taken[name];
        test::processFor(settle);
        sortWarnings(total);
        ++total;
    }

    // The window still answers: "Accueil" shows the home page, and a frame is drawn.
    if (dialogs->count() > 0) {
        escapeDialog();
    }
    const QList<QQuickItem*> home = named({"destination:Accueil"});
    if (home.isEmpty() || !click(home.front())) {
        router().go(QStringLiteral("/home"));
    }
    const bool homeShown = test::processUntil([&] { return pageShown("/home"); }, 20s);
    const bool drawn = !window.grabWindow().isNull();
    sortWarnings(total);

    QString summary =
        QStringLiteral(
            "random walk: seed %1, %2 steps in %3 s (%4 draws found nothing to act on)\n")
            .arg(seed)
            .arg(total)
            .arg(clockOn.elapsed() / 1000.0, 0, 'f', 1)
            .arg(std::accumulate(skipped.cbegin(), skipped.cend(), 0));
    for (const Step& step : steps) {
        const QString name = QString::fromLatin1(step.name);
        summary += QStringLiteral("  %1: %2 taken, %3 skipped\n")
                       .arg(name)
                       .arg(taken.value(name))
                       .arg(skipped.value(name));
    }
    summary += QStringLiteral("covers the server failed: %1\n").arg(failedCovers);
    summary += QStringLiteral("other warnings (%1 distinct):\n").arg(otherWarnings.size());
    for (auto it = otherWarnings.cbegin(); it != otherWarnings.cend(); ++it) {
        summary += QStringLiteral("  %1x %2\n").arg(it.value()).arg(it.key());
    }
    std::fprintf(stderr, "%s", qPrintable(summary));
    const QString replay = trail.text();
    EXPECT_TRUE(homeShown) << "\"Accueil\" did not bring the home page back\n"
                           << replay.toStdString();
    EXPECT_TRUE(drawn) << "the window drew no frame\n" << replay.toStdString();
    QString qml;
    for (auto it = qmlWarnings.cbegin(); it != qmlWarnings.cend(); ++it) {
        qml += QStringLiteral("%1x (first after step %2) %3\n")
                   .arg(it->first)
                   .arg(it->second)
                   .arg(it.key());
    }
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qml.toStdString() << replay.toStdString();
    EXPECT_TRUE(findings.isEmpty()) << findings.join(QLatin1Char('\n')).toStdString() << "\n"
                                    << replay.toStdString();
    root.reset();
}

}  // namespace
}  // namespace vorelune
