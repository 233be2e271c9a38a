/*
 * Drives the player over a real private D-Bus session, the way a desktop's media controls would. A
 * call from the desktop connection reaches the MPRIS service, the bridge turns it into a command
 * for the handler, or for the cast receiver while casting, and the resulting state travels back as
 * properties and signals. Since that return trip needs the event loop, the tests wait with
 * processUntil before they read or compare. The fake engine, the fake cast and the manual clock
 * make the outcome of each command exact.
 */
#include <gtest/gtest.h>

#include <QDBusObjectPath>

#include "features/player/presentation/desktop_controls_bridge.h"
#include "features/player/presentation/player_screen_fixture.h"
#include "features/player/providers/player_volume.h"
#include "mpris_bus_fixture.h"
#include "platform/mpris/mpris_service.h"

using namespace std::chrono_literals;

namespace vorelune {
namespace {

using Ms = std::chrono::milliseconds;
using test::processUntil;

// The real service and the bridge over a handler with a fake engine: the
// desktop's commands take the same way as the player's buttons.
class MprisBridgeTest : public test::PlayerScreenFixture, public test::MprisBusTest {
protected:
    void SetUp() override {
        // Comes first because the bridge below is built from the container this fixture provides.
        PlayerScreenFixture::SetUp();
        ASSERT_FALSE(bus.address().isEmpty()) << bus.error().toStdString();
        service = MprisService::create(appBus);
        ASSERT_TRUE(service);
        bridge = std::make_unique<DesktopControlsBridge>(
            *container, *service, [this] { ++raised; }, [this] { ++quits; });
        // Subscribed last, so the recorder holds only what is announced from here on.
        listen();
    }

    void TearDown() override {
        // The bridge was built on a reference to the service, so it goes first.
        bridge.reset();
        service.reset();
    }

    QString title() { return metadata().value("xesam:title").toString(); }

    bool announced(const char* property, const QVariant& value) {
        for (const QVariantMap& change : recorder.changes) {
            // A change without the property yields an invalid QVariant, which does not match the
            // values looked for. Older changes count too: a test that needs a fresh one must clear
            // the recorder first.
            if (change.value(property) == value) {
                return true;
            }
        }
        return false;
    }

    std::unique_ptr<MprisService> service;
    std::unique_ptr<DesktopControlsBridge> bridge;
    int raised = 0;
    int quits = 0;
};

TEST_F(MprisBridgeTest, PlayPauseAndNextFromTheDesktopDriveTheQueue) {
    playQueue({mediaItem("a", Ms{180'000}), mediaItem("b", Ms{90'000}), mediaItem("c")});
    // Paused before anything is checked, so that PlayPause below has to start playback.
    test::await(handler->pause());
    ASSERT_TRUE(processUntil([&] { return title() == QStringLiteral("Titre a"); }, 5s));
    EXPECT_EQ(get(kPlayer, "PlaybackStatus").toString(), QStringLiteral("Paused"));
    EXPECT_EQ(metadata().value("xesam:artist").toStringList(), QStringList{"Artiste a"});
    // MPRIS counts in microseconds: 180'000 ms become 180'000'000.
    EXPECT_EQ(metadata().value("mpris:length").toLongLong(), 180'000'000);
    EXPECT_TRUE(get(kPlayer, "CanGoNext").toBool());

    call(kPlayer, "PlayPause");
    ASSERT_TRUE(processUntil([&] { return handler->playbackState().playing; }, 5s));
    // The handler changing and the signal reaching the desktop are separate steps, so each gets
    // its own wait.
    ASSERT_TRUE(processUntil([&] { return announced("PlaybackStatus", "Playing"); }, 5s));
    EXPECT_EQ(get(kPlayer, "PlaybackStatus").toString(), QStringLiteral("Playing"));

    // Forgets the announcements for the first track, so that the Metadata change awaited below
    // belongs to the second.
    recorder.changes.clear();
    call(kPlayer, "Next");
    ASSERT_TRUE(processUntil([&] { return title() == QStringLiteral("Titre b"); }, 5s));
    ASSERT_TRUE(processUntil(
        [&] {
            for (const QVariantMap& change : recorder.changes) {
                if (change.contains("Metadata")) {
                    return true;
                }
            }
            return false;
        },
        5s));
    EXPECT_EQ(metadata().value("mpris:trackid").value<QDBusObjectPath>(),
              MprisService::trackPath("b"));

    // A position for the track shown is applied; one for another is not.
    call(kPlayer, "SetPosition",
         {QVariant::fromValue(MprisService::trackPath("a")), qlonglong{5'000'000}});
    call(kPlayer, "SetPosition",
         {QVariant::fromValue(MprisService::trackPath("b")), qlonglong{30'000'000}});
    // The position for "a" was sent first, so had it been applied it would be in this list. Only
    // the one for "b" is: 30'000'000 microseconds, or 30 s.
    ASSERT_TRUE(processUntil([&] { return !engine->seeks().isEmpty(); }, 5s));
    EXPECT_EQ(engine->seeks(), QList<Ms>{30s});
    ASSERT_TRUE(processUntil([&] { return !recorder.seeks.isEmpty(); }, 5s));
    EXPECT_EQ(recorder.seeks, QList<qlonglong>{30'000'000});
    // The engine settling a little before the target is not another jump; a
    // step back from elsewhere is.
    // (While playing, the player reads the engine's position on its clock.)
    engine->setPosition(Ms{29'860});
    // 29'860 ms is 140 ms short of the target of 30'000, close enough to count as the same place.
    clock->advance(Ms{250});
    // The condition never holds, so this runs the event loop for the full 300 ms and gives an
    // unwanted Seeked signal the time to arrive.
    processUntil([] { return false; }, 300ms);
    EXPECT_EQ(recorder.seeks.size(), 1);
    engine->setPosition(Ms{10'000});
    clock->advance(Ms{250});
    ASSERT_TRUE(processUntil([&] { return recorder.seeks.size() == 2; }, 5s));
    // Falling from about 30 s to 10 s is a jump, announced as 10'000 ms in microseconds.
    EXPECT_EQ(recorder.seeks.last(), 10'000'000);

    call(kPlayer, "Pause");
    ASSERT_TRUE(processUntil([&] { return !handler->playbackState().playing; }, 5s));
    ASSERT_TRUE(processUntil([&] { return announced("PlaybackStatus", "Paused"); }, 5s));

    call(kRoot, "Raise");
    call(kRoot, "Quit");
    // No wait is needed: call() returns once the service has replied.
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(quits, 1);
}

TEST_F(MprisBridgeTest, VolumeShuffleAndLoopGoThroughTheApp) {
    playQueue({mediaItem("a", Ms{180'000}), mediaItem("b")});
    ASSERT_TRUE(set(kPlayer, "Volume", 0.3));
    // The bus uses a scale from 0.0 to 1.0, the engine and the store whole percents, so 0.3
    // arrives as 30 in both.
    EXPECT_EQ(engine->volume(), 30);
    EXPECT_EQ(store.values().at(QStringLiteral("player_volume")),
              test::FakePreferencesStore::Value(qint64{30}));
    ASSERT_TRUE(processUntil([&] { return announced("Volume", 0.3); }, 5s));

    // The window's mute shows as silence on the desktop.
    container->read(playerVolumeProvider)->setMuted(true);
    EXPECT_DOUBLE_EQ(get(kPlayer, "Volume").toDouble(), 0.0);

    ASSERT_TRUE(set(kPlayer, "Shuffle", true));
    ASSERT_TRUE(processUntil([&] { return get(kPlayer, "Shuffle").toBool(); }, 5s));
    ASSERT_TRUE(set(kPlayer, "LoopStatus", QStringLiteral("Track")));
    ASSERT_TRUE(
        processUntil([&] { return handler->playbackState().repeatMode == RepeatMode::one; }, 5s));
    EXPECT_EQ(get(kPlayer, "LoopStatus").toString(), QStringLiteral("Track"));
}

TEST_F(MprisBridgeTest, WhileCastingTheDesktopCommandsTheReceiver) {
    playQueue({mediaItem("a", Ms{180'000}), mediaItem("b")});
    test::await(handler->pause());
    // The local player stays paused while the receiver plays, so a status of "Playing" can only
    // come from the receiver.
    cast->publish({.casting = true,
                   .connected = true,
                   .isPlaying = true,
                   .position = 7s,
                   .duration = Ms{200'000},
                   .deviceName = QStringLiteral("Salon")});
    ASSERT_TRUE(processUntil(
        [&] { return get(kPlayer, "PlaybackStatus").toString() == QStringLiteral("Playing"); },
        5s));
    call(kPlayer, "PlayPause");
    call(kPlayer, "Next");
    call(kPlayer, "Seek", {qlonglong{10'000'000}});
    // PlayPause becomes "pause" because the receiver is playing. The bus seeks by an offset, the
    // receiver to a position: 7 s plus 10'000'000 microseconds gives 17'000 ms.
    EXPECT_EQ(cast->calls, (QStringList{"pause", "next", "seek 17000"}));
    EXPECT_FALSE(handler->playbackState().playing);
}

// Covers reach the desktop as local files only: a remote one once the
// resolver has made its file, and never by its address.
TEST_F(MprisBridgeTest, ARemoteCoverIsShownAsItsLocalFile) {
    QStringList asked;
    // Drops the bridge made in SetUp before the new one is built, so that two never serve the same
    // service.
    bridge.reset();
    bridge = std::make_unique<DesktopControlsBridge>(
        *container, *service, [] {}, [] {},
        [&asked](QUrl url) -> QCoro::Task<std::optional<QUrl>> {
            // Stands in for the code that writes the file: it records the address and answers with
            // a path made from the file name, without creating anything.
            asked.append(url.toString());
            co_return QUrl::fromLocalFile(QStringLiteral("/tmp/art/") + url.fileName());
        });
    MediaItem remote = mediaItem("a", Ms{180'000});
    remote.artUri = QUrl(QStringLiteral("https://music.example/covers/a.jpg"));
    MediaItem local = mediaItem("b");
    local.artUri = QUrl::fromLocalFile(QStringLiteral("/srv/covers/b.png"));
    playQueue({remote, local});
    ASSERT_TRUE(processUntil(
        [&] {
            return metadata().value("mpris:artUrl").toString() ==
                   QStringLiteral("file:///tmp/art/a.jpg");
        },
        5s));
    call(kPlayer, "Next");
    ASSERT_TRUE(processUntil(
        [&] {
            return metadata().value("mpris:artUrl").toString() ==
                   QStringLiteral("file:///srv/covers/b.png");
        },
        5s));
    // The local cover was shown without passing through the resolver, so only the remote address
    // is listed.
    EXPECT_EQ(asked, QStringList{"https://music.example/covers/a.jpg"});
}

}  // namespace
}  // namespace vorelune
