/*
 * Tests the MPRIS service alone, with no player behind it. State goes in through publish() and
 * seeked() and is read back over a private bus as properties and signals; in the other direction,
 * calls from the desktop connection end up as lines of text in a recording set of commands.
 * Between the two lie the conversions under test: milliseconds to microseconds, percents to
 * fractions, repeat modes to loop statuses and track ids to object paths. Reads wait for their
 * reply, whereas signals have to be awaited with processUntil.
 */
#include "platform/mpris/mpris_service.h"

#include <gtest/gtest.h>

#include <QDBusObjectPath>
#include <QSet>
#include <limits>

#include "mpris_bus_fixture.h"
#include "support/async.h"

using namespace std::chrono_literals;

namespace vorelune {
namespace {

using Ms = std::chrono::milliseconds;
using Status = MediaControlsState::Status;
using test::processUntil;

// Every command, as text ("seekBy -5000", "position a 1000", ...).
class RecordingCommands : public MediaControlsCommands {
public:
    void raise() override { calls << QStringLiteral("raise"); }
    void quit() override { calls << QStringLiteral("quit"); }
    void play() override { calls << QStringLiteral("play"); }
    void pause() override { calls << QStringLiteral("pause"); }
    void playPause() override { calls << QStringLiteral("playPause"); }
    void stop() override { calls << QStringLiteral("stop"); }
    void next() override { calls << QStringLiteral("next"); }
    void previous() override { calls << QStringLiteral("previous"); }
    void seekBy(Ms offset) override { calls << QStringLiteral("seekBy %1").arg(offset.count()); }
    void setPosition(const QString& id, Ms position) override {
        calls << QStringLiteral("position %1 %2").arg(id).arg(position.count());
    }
    // A bool is formatted as a number, so switching shuffle on is recorded as "shuffle 1".
    void setShuffle(bool on) override { calls << QStringLiteral("shuffle %1").arg(on); }
    void setRepeat(RepeatMode mode) override {
        // Recorded by its numeric value, so reordering the RepeatMode enumerators changes the
        // texts expected below.
        calls << QStringLiteral("repeat %1").arg(static_cast<int>(mode));
    }
    void setVolume(int percent) override { calls << QStringLiteral("volume %1").arg(percent); }

    QStringList calls;
};

// A state with every field the tests compare filled in and all abilities on, for tests to alter
// one thing at a time. The id holds "-", "/" and "é", which may not appear as they are in an
// element of a D-Bus path.
MediaControlsState playingTrack() {
    return MediaControlsState{
        .status = Status::playing,
        .track = MediaControlsTrack{.id = "trk-1/é",
                                    .title = "Aube",
                                    .artist = "Lune",
                                    .album = "Marées",
                                    .length = Ms{185'500},
                                    .artFile = QUrl::fromLocalFile("/tmp/covers/a.jpg")},
        .position = Ms{12'000},
        .repeat = RepeatMode::all,
        .volume = 40,
        .canGoNext = true,
        .canGoPrevious = true,
        .canPlay = true,
        .canPause = true,
        .canSeek = true};
}

class MprisServiceTest : public ::testing::Test, public test::MprisBusTest {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus.address().isEmpty()) << bus.error().toStdString();
        ASSERT_TRUE(appBus.isConnected());
        service = MprisService::create(appBus);
        ASSERT_TRUE(service);
        service->setCommands(&commands);
        listen();
    }

    // Declared before the service, which is given a pointer to it, and so destroyed after it.
    RecordingCommands commands;
    std::unique_ptr<MprisService> service;
};

TEST_F(MprisServiceTest, TrackPathsAreValidAndDistinct) {
    // Four of these differ only in one character between "a" and "b", so replacing what is not
    // allowed with an underscore would make them collide.
    const QStringList ids{"abc", "a_b", "a-b", "a b", "a/b", "é", "42"};
    QSet<QString> paths;
    for (const QString& id : ids) {
        const QString path = MprisService::trackPath(id).path();
        // Qt empties an object path that is not valid, so one that is not empty and survives the
        // round trip is well formed.
        EXPECT_TRUE(QDBusObjectPath(path).path() == path && !path.isEmpty()) << id.toStdString();
        paths.insert(path);
    }
    // The set drops duplicates, so equal sizes mean that no two ids share a path.
    EXPECT_EQ(paths.size(), ids.size());
    EXPECT_EQ(MprisService::trackPath("abc").path(), QStringLiteral("/org/vorelune/track/tabc"));
    EXPECT_EQ(MprisService::trackPath("").path(),
              QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
}

TEST_F(MprisServiceTest, PropertiesShowThePublishedState) {
    EXPECT_EQ(get(kRoot, "Identity").toString(), QStringLiteral("Vorelune"));
    EXPECT_EQ(get(kRoot, "DesktopEntry").toString(), QStringLiteral("vorelune"));
    EXPECT_TRUE(get(kRoot, "CanRaise").toBool());
    EXPECT_TRUE(get(kRoot, "CanQuit").toBool());
    // Nothing has been published yet: the service must already answer with a stopped player and
    // the path MPRIS reserves for no track.
    EXPECT_EQ(get(kPlayer, "PlaybackStatus").toString(), QStringLiteral("Stopped"));
    EXPECT_EQ(metadata().value("mpris:trackid").value<QDBusObjectPath>().path(),
              QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
    EXPECT_FALSE(get(kPlayer, "CanGoNext").toBool());

    service->publish(playingTrack());
    EXPECT_EQ(get(kPlayer, "PlaybackStatus").toString(), QStringLiteral("Playing"));
    EXPECT_EQ(get(kPlayer, "LoopStatus").toString(), QStringLiteral("Playlist"));
    EXPECT_EQ(get(kPlayer, "Rate").toDouble(), 1.0);
    EXPECT_FALSE(get(kPlayer, "Shuffle").toBool());
    // 40 percent becomes 0.4, and the position of 12'000 ms becomes 12'000'000 microseconds.
    EXPECT_DOUBLE_EQ(get(kPlayer, "Volume").toDouble(), 0.4);
    EXPECT_EQ(get(kPlayer, "Position").toLongLong(), 12'000'000);
    for (const char* can :
         {"CanGoNext", "CanGoPrevious", "CanPlay", "CanPause", "CanSeek", "CanControl"}) {
        EXPECT_TRUE(get(kPlayer, can).toBool()) << can;
    }
    const QVariantMap meta = metadata();
    EXPECT_EQ(meta.value("mpris:trackid").value<QDBusObjectPath>(),
              MprisService::trackPath("trk-1/é"));
    EXPECT_EQ(meta.value("xesam:title").toString(), QStringLiteral("Aube"));
    // The state holds a single artist, but the MPRIS field is a list, hence one with one entry.
    EXPECT_EQ(meta.value("xesam:artist").toStringList(), QStringList{"Lune"});
    EXPECT_EQ(meta.value("xesam:album").toString(), QStringLiteral("Marées"));
    EXPECT_EQ(meta.value("mpris:length").toLongLong(), 185'500'000);
    EXPECT_EQ(meta.value("mpris:artUrl").toString(), QStringLiteral("file:///tmp/covers/a.jpg"));

    // Only a local file is ever handed over as the cover.
    MediaControlsState remote = playingTrack();
    remote.track->artFile = QUrl("https://music.example/covers/a.jpg");
    service->publish(remote);
    // The key is left out altogether, not sent with an empty value.
    EXPECT_FALSE(metadata().contains("mpris:artUrl"));

    // The repeat modes as loop statuses.
    for (const auto& [mode, text] :
         std::vector<std::pair<RepeatMode, QString>>{{RepeatMode::none, "None"},
                                                     {RepeatMode::one, "Track"},
                                                     {RepeatMode::group, "Playlist"}}) {
        // RepeatMode::all was checked above and also reads "Playlist", so the desktop cannot tell
        // it from group.
        MediaControlsState state = playingTrack();
        state.repeat = mode;
        service->publish(state);
        EXPECT_EQ(get(kPlayer, "LoopStatus").toString(), text);
    }
}

TEST_F(MprisServiceTest, MethodsAndWritablePropertiesReachTheCommands) {
    // SetPosition is judged against the track shown, so its id and its length of 185.5 s have to
    // be published first.
    service->publish(playingTrack());
    const QString id = "trk-1/é";
    const QVariant path = QVariant::fromValue(MprisService::trackPath(id));
    for (const char* method : {"Play", "Pause", "PlayPause", "Stop", "Next", "Previous"}) {
        EXPECT_EQ(call(kPlayer, method).type(), QDBusMessage::ReplyMessage) << method;
    }
    call(kPlayer, "Seek", {qlonglong{-5'000'000}});
    call(kPlayer, "SetPosition", {path, qlonglong{30'000'000}});
    // Another track's position, or one past the end: ignored.
    call(kPlayer, "SetPosition",
         {QVariant::fromValue(MprisService::trackPath("other")), qlonglong{1'000'000}});
    // 999 s lies past the end of the track at 185.5 s.
    call(kPlayer, "SetPosition", {path, qlonglong{999'000'000}});
    call(kRoot, "Raise");
    call(kRoot, "Quit");
    EXPECT_TRUE(set(kPlayer, "Shuffle", true));
    EXPECT_TRUE(set(kPlayer, "LoopStatus", QStringLiteral("Track")));
    EXPECT_TRUE(set(kPlayer, "LoopStatus", QStringLiteral("None")));
    EXPECT_TRUE(set(kPlayer, "LoopStatus", QStringLiteral("Playlist")));
    set(kPlayer, "LoopStatus", QStringLiteral("Sometimes"));
    // Volumes are rounded to whole percents and held within 0 to 100: 0.255 is 25.5 and becomes
    // 26, 3.0 becomes 100 and -1.0 becomes 0.
    EXPECT_TRUE(set(kPlayer, "Volume", 0.255));
    EXPECT_TRUE(set(kPlayer, "Volume", 3.0));
    EXPECT_TRUE(set(kPlayer, "Volume", -1.0));

    // The whole list is compared, in order, so the two ignored positions and the loop status
    // "Sometimes" must have left no entry. The offset of -5'000'000 microseconds shows up as -5000
    // ms.
    EXPECT_EQ(commands.calls,
              (QStringList{"play", "pause", "playPause", "stop", "next", "previous", "seekBy -5000",
                           "position " + id + " 30000", "raise", "quit", "shuffle 1", "repeat 1",
                           "repeat 0", "repeat 2", "volume 26", "volume 100", "volume 0"}));
}

TEST_F(MprisServiceTest, ChangesAreAnnouncedOnceAndSeeksBySignal) {
    MediaControlsState state = playingTrack();
    service->publish(state);
    // All the properties changed by one publish arrive together in a single signal.
    ASSERT_TRUE(processUntil([&] { return recorder.changes.size() == 1; }, 5s));
    const QVariantMap first = recorder.changes.at(0);
    EXPECT_EQ(first.value("PlaybackStatus").toString(), QStringLiteral("Playing"));
    EXPECT_TRUE(first.contains("Metadata"));
    // MPRIS leaves Position out of PropertiesChanged: a client works it out from the time passed
    // and learns of jumps from Seeked.
    EXPECT_FALSE(first.contains("Position"));

    // The position moving on is not announced; the same state twice neither.
    state.position = Ms{13'000};
    service->publish(state);
    service->publish(state);
    state.status = Status::paused;
    service->publish(state);
    // Three publishes, one more signal. The bus keeps the order of one sender's messages, so had
    // either of the first two been announced, it would be at index 1 and the checks below would
    // fail.
    ASSERT_TRUE(processUntil([&] { return recorder.changes.size() == 2; }, 5s));
    EXPECT_EQ(recorder.changes.at(1).keys(), QStringList{"PlaybackStatus"});
    EXPECT_EQ(recorder.changes.at(1).value("PlaybackStatus").toString(), QStringLiteral("Paused"));
    // Though never announced, the new position is there for whoever reads it.
    EXPECT_EQ(get(kPlayer, "Position").toLongLong(), 13'000'000);

    service->seeked(Ms{60'000});
    ASSERT_TRUE(processUntil([&] { return !recorder.seeks.isEmpty(); }, 5s));
    EXPECT_EQ(recorder.seeks, QList<qlonglong>{60'000'000});
    // A seek travels by its own signal and adds no property change.
    EXPECT_EQ(recorder.changes.size(), 2);
}

// Milliseconds become microseconds on the bus; values the engine or the
// server make up (a length of centuries, a negative position) saturate at
// the ends of the bus's 64-bit range instead of wrapping to the other sign.
TEST_F(MprisServiceTest, TimesSaturateInsteadOfWrapping) {
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    // kMax / 1000 is 9'223'372'036'854'775 ms, the largest whole number of milliseconds that still
    // fits as microseconds. One more would need 9'223'372'036'854'776'000, which is 193 beyond
    // kMax, so it must give kMax itself. On the negative side, one below kMin / 1000 passes the
    // lower end in the same way.
    const struct {
        Ms ms;
        qlonglong micros;
    } cases[] = {
        {Ms{185'500}, 185'500'000},  {Ms{-1}, -1000},   {Ms{kMax / 1000}, kMax / 1000 * 1000},
        {Ms{kMax / 1000 + 1}, kMax}, {Ms::max(), kMax}, {Ms{kMin / 1000 - 1}, kMin},
        {Ms::min(), kMin},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms.count());
        MediaControlsState state = playingTrack();
        // Position, length and the Seeked signal below take the same value, so all three
        // conversions are held to the same limits.
        state.position = c.ms;
        state.track->length = c.ms;
        service->publish(state);
        EXPECT_EQ(get(kPlayer, "Position").toLongLong(), c.micros);
        EXPECT_EQ(metadata().value("mpris:length").toLongLong(), c.micros);
        // Without this the wait below would be satisfied by the signal of the previous row.
        recorder.seeks.clear();
        service->seeked(c.ms);
        ASSERT_TRUE(processUntil([&] { return !recorder.seeks.isEmpty(); }, 5s));
        EXPECT_EQ(recorder.seeks, QList<qlonglong>{c.micros});
    }

    // The desktop's own extremes: a track that long can be set anywhere, and
    // seeks of any size arrive as whole milliseconds.
    MediaControlsState endless = playingTrack();
    // The longest length there is, so that no position from the bus counts as past the end of the
    // track.
    endless.track->length = Ms::max();
    service->publish(endless);
    commands.calls.clear();
    const QVariant path = QVariant::fromValue(MprisService::trackPath("trk-1/é"));
    call(kPlayer, "SetPosition", {path, qlonglong{kMax}});
    call(kPlayer, "Seek", {qlonglong{kMin}});
    call(kPlayer, "Seek", {qlonglong{kMax}});
    // Microseconds are divided down to milliseconds, with the remainder cut off towards zero: kMax
    // gives 9'223'372'036'854'775 and kMin the same number with a minus sign.
    EXPECT_EQ(commands.calls, (QStringList{QStringLiteral("position trk-1/é %1").arg(kMax / 1000),
                                           QStringLiteral("seekBy %1").arg(kMin / 1000),
                                           QStringLiteral("seekBy %1").arg(kMax / 1000)}));
}

TEST(MprisServiceStartTest, WithoutABusOrWithTheNameTakenThereIsNoService) {
    // No connection was ever opened under this name, so Qt returns one that is not connected, and
    // create() must answer with null.
    EXPECT_EQ(MprisService::create(QDBusConnection(QStringLiteral("nowhere"))), nullptr);

    test::PrivateSessionBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << bus.error().toStdString();
    // Two connections are needed because a bus name belongs to a connection: this one plays
    // another program that already holds the service's name.
    auto first = QDBusConnection::connectToBus(bus.address(), QStringLiteral("first"));
    auto second = QDBusConnection::connectToBus(bus.address(), QStringLiteral("second"));
    {
        // The block bounds the life of this service; leaving it destroys the service and has to
        // free the name.
        auto running = MprisService::create(first);
        ASSERT_TRUE(running);
        EXPECT_EQ(MprisService::create(second), nullptr);
    }
    // Released with the service.
    EXPECT_TRUE(MprisService::create(second));
    // Only the services are gone by now; the named connections stay open in Qt until closed here,
    // before the bus itself is destroyed.
    QDBusConnection::disconnectFromBus(QStringLiteral("first"));
    QDBusConnection::disconnectFromBus(QStringLiteral("second"));
}

}  // namespace
}  // namespace vorelune
