#include <gtest/gtest.h>

#include <QStringList>

#include "google_cast_fixture.h"

namespace vorelune::test {
namespace {

using Ms = std::chrono::milliseconds;

TEST_F(GoogleCastTest, WithoutACastClientNothingHappens) {
    start(/*withCast=*/false);
    EXPECT_FALSE(controller().available());
    await(controller().startDiscovery());
    await(controller().connect(device()));
    EXPECT_EQ(state(), GoogleCastState{});
}

TEST_F(GoogleCastTest, ConnectingWithNothingLoadedOpensTheSessionOnly) {
    start();
    connectTo();
    const GoogleCastState now = state();
    EXPECT_TRUE(now.connected);
    EXPECT_FALSE(now.connecting);
    EXPECT_FALSE(now.casting);
    EXPECT_EQ(now.deviceName, QStringLiteral("Salon"));
    EXPECT_EQ(now.sessionState, CastSessionState::connected);
    EXPECT_TRUE(session()->loads.isEmpty());
    // The receiver is remembered.
    ASSERT_TRUE(until([&] { return settings->castLastDevice().has_value(); }));
    EXPECT_EQ(castDeviceFromJsonText(*settings->castLastDevice()), device());
}

// Connecting while something plays hands the queue over from the current
// item: the local player pauses and the receiver gets the stream with the
// bearer, the cover and the item's duration, from its beginning.
TEST_F(GoogleCastTest, ConnectingCastsTheCurrentItem) {
    start();
    playQueue({"t1", "t2", "t3"}, 1);
    connectTo();
    ASSERT_EQ(session()->loads.size(), 1);
    const CastMedia& media = session()->loads.first();
    EXPECT_EQ(media.url.toString(), server.baseUrl() + streamPath("t2"));
    EXPECT_EQ(media.title, QStringLiteral("Titre t2"));
    EXPECT_EQ(media.headers.value("Authorization"), QByteArray("Bearer jeton"));
    EXPECT_EQ(media.duration, Ms(180000));
    EXPECT_FALSE(media.startPosition.has_value());
    EXPECT_FALSE(handler->playbackState().playing);
    const GoogleCastState now = state();
    EXPECT_TRUE(now.casting);
    EXPECT_FALSE(now.isPlaying);
    EXPECT_EQ(now.sessionState, CastSessionState::loading);

    session()->report(CastSessionState::playing);
    EXPECT_TRUE(state().isPlaying);
    session()->reportPosition(Ms(30000));
    session()->reportDuration(Ms(181000));
    EXPECT_EQ(state().position, Ms(30000));
    EXPECT_EQ(state().duration, Ms(181000));
}

TEST_F(GoogleCastTest, ACurrentItemOutsideTheQueueStartsAtTheFirstQueueItem) {
    start();
    await(handler->loadQueue(
        {MediaItem{.id = "x", .title = "X"}, MediaItem{.id = "y", .title = "Y"}},
        {QStringLiteral("http://127.0.0.1:9/x"), QStringLiteral("http://127.0.0.1:9/y")}, {}, 1));
    // A single track played over the queue, which stays.
    await(handler->playFromTrackId(QStringLiteral("z"), QStringLiteral("http://127.0.0.1:9/z"), {},
                                   MediaItem{.id = "z", .title = "Z"}));
    ASSERT_EQ(handler->queue().size(), 2);
    ASSERT_EQ(handler->mediaItem()->id, QStringLiteral("z"));
    connectTo();
    EXPECT_EQ(loadedTitles(), QStringList{QStringLiteral("X")});
    await(controller().skipToNext());
    EXPECT_EQ(loadedTitles(), (QStringList{QStringLiteral("X"), QStringLiteral("Y")}));
}

// A track played on its own leaves the handler's queue empty: the receiver
// still gets that track, as a queue of one.
TEST_F(GoogleCastTest, ATrackPlayedOnItsOwnIsCastAsAOneItemQueue) {
    start();
    await(player()->playTrack(track(QStringLiteral("solo"))));
    ASSERT_TRUE(handler->queue().isEmpty());
    ASSERT_TRUE(handler->mediaItem().has_value());
    connectTo();
    EXPECT_EQ(loadedTitles(), QStringList{QStringLiteral("Titre solo")});
    EXPECT_TRUE(state().casting);
    // Nothing before or after it.
    await(controller().skipToNext());
    await(controller().skipToPrevious());
    EXPECT_EQ(session()->loads.size(), 1);
}

TEST_F(GoogleCastTest, ContentTypeComesFromTheProbe) {
    struct Case {
        const char* name;
        QString id;
        Reply reply;
        CastContentType expected;
    };
    const QList<Case> cases = {
        {"HLS by content type", QStringLiteral("hls"),
         Reply::text("#EXTM3U\n", 200, "application/vnd.apple.mpegurl"), CastContentType::hls},
        {"a plain file", QStringLiteral("file"), Reply::text("ID3...", 200, "audio/mpeg"),
         CastContentType::mp4},
        {".m3u8 that answers", QStringLiteral("list.M3U8"), Reply::text("x", 200, "text/plain"),
         CastContentType::hls},
        {".m3u8 whose probe fails", QStringLiteral("gone.M3U8"), Reply::empty(404),
         CastContentType::mp4},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("GET", streamPath(c.id), c.reply);
        const QUrl url(server.baseUrl() + streamPath(c.id));
        EXPECT_EQ(await(controller()._detectMediaType(url, {})), c.expected);
    }
    // The probe sent the headers it was given.
    const QUrl url(server.baseUrl() + streamPath(QStringLiteral("file")));
    await(controller()._detectMediaType(url, {{"Authorization", "Bearer jeton"}}));
    EXPECT_EQ(server.requests("GET", streamPath(QStringLiteral("file")))
                  .last()
                  .headers.value("Authorization"),
              QByteArray("Bearer jeton"));
}

// A stream that sends its head and then stays silent is given up after 2 s.
TEST_F(GoogleCastTest, AProbeWaitsAtMostTwoSecondsForTheFirstChunk) {
    start();
    Reply silent;
    silent.headers.set("Content-Type", "application/vnd.apple.mpegurl");
    // A body is announced but none of it comes.
    silent.body = "#EXTM3U\n";
    silent.end = Reply::End::Hang;
    const QString path = streamPath(QStringLiteral("slow"));
    server.on("GET", path, silent);
    bool done = false;
    std::optional<CastContentType> type;
    [](GoogleCastController& controller, QUrl url, bool& done,
       std::optional<CastContentType>& type) -> QCoro::Task<> {
        type = co_await controller._detectMediaType(url, {});
        done = true;
    }(controller(), QUrl(server.baseUrl() + path), done, type);
    ASSERT_TRUE(until([&] { return server.requestCount("GET", path) == 1; }));
    drain();
    clock->advance(Ms(1999));
    drain();
    EXPECT_FALSE(done);
    clock->advance(Ms(1));
    ASSERT_TRUE(until([&] { return done; }));
    EXPECT_TRUE(type.has_value());
}

struct WrapCase {
    const char* name;
    RepeatMode repeat;
    int startIndex;
    bool next;
    std::optional<QString> expected;  // none: nothing loaded
};

class GoogleCastWrapTest : public GoogleCastTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(GoogleCastWrapTest, SkipsWrapOnlyWithRepeatAll) {
    const WrapCase& c = GetParam();
    start();
    playQueue({"t1", "t2", "t3"}, c.startIndex);
    await(handler->setRepeatMode(c.repeat));
    connectTo();
    ASSERT_EQ(session()->loads.size(), 1);
    await(c.next ? controller().skipToNext() : controller().skipToPrevious());
    if (c.expected) {
        ASSERT_EQ(session()->loads.size(), 2);
        EXPECT_EQ(session()->loads.last().title, *c.expected);
    } else {
        EXPECT_EQ(session()->loads.size(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GoogleCastWrapTest,
    ::testing::Values(
        WrapCase{"next_on_last_all", RepeatMode::all, 2, true, QStringLiteral("Titre t1")},
        WrapCase{"next_on_last_none", RepeatMode::none, 2, true, std::nullopt},
        WrapCase{"next_on_last_one", RepeatMode::one, 2, true, std::nullopt},
        WrapCase{"previous_on_first_all", RepeatMode::all, 0, false, QStringLiteral("Titre t3")},
        WrapCase{"previous_on_first_none", RepeatMode::none, 0, false, std::nullopt},
        WrapCase{"next_in_the_middle", RepeatMode::none, 1, true, QStringLiteral("Titre t3")},
        WrapCase{"previous_in_the_middle_one", RepeatMode::one, 1, false,
                 QStringLiteral("Titre t1")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GoogleCastTest, AdvancesNineHundredMillisecondsAfterTheLastIdleReport) {
    start();
    playQueue({"t1", "t2", "t3"});
    connectTo();
    session()->report(CastSessionState::playing);
    session()->report(CastSessionState::idle);
    clock->advance(Ms(500));
    session()->report(CastSessionState::idle);
    clock->advance(Ms(899));
    drain();
    EXPECT_EQ(session()->loads.size(), 1);
    clock->advance(Ms(1));
    ASSERT_TRUE(until([&] { return session()->loads.size() == 2; }));
    EXPECT_EQ(session()->loads.last().title, QStringLiteral("Titre t2"));
    // Another state does not cancel a scheduled advance.
    session()->report(CastSessionState::idle);
    session()->report(CastSessionState::buffering);
    clock->advance(Ms(900));
    ASSERT_TRUE(until([&] { return session()->loads.size() == 3; }));
    clock->advance(Ms(5000));
    drain();
    EXPECT_EQ(session()->loads.size(), 3);
}

TEST_F(GoogleCastTest, NoAdvanceAfterStopCasting) {
    start();
    playQueue({"t1", "t2"});
    connectTo();
    await(controller().stopCasting());
    const GoogleCastState now = state();
    EXPECT_FALSE(now.casting);
    EXPECT_TRUE(now.connected);
    EXPECT_TRUE(now.isPlaying);
    EXPECT_EQ(now.sessionState, CastSessionState::connected);
    EXPECT_EQ(session()->calls.count(QStringLiteral("stop")), 1);

    session()->report(CastSessionState::idle);
    clock->advance(Ms(2000));
    drain();
    EXPECT_EQ(session()->loads.size(), 1);
}

TEST_F(GoogleCastTest, StopCastingResumesLocally) {
    struct Case {
        const char* name;
        Ms receiverPosition;
        bool seeksLocally;
    };
    for (const Case& c : {Case{"at 95 s", Ms(95000), true}, Case{"at zero", Ms(0), false}}) {
        SCOPED_TRACE(c.name);
        start();
        playQueue({"t1", "t2"});
        connectTo();
        session()->reportPosition(c.receiverPosition);
        const auto seeksBefore = engine->seeks().size();
        await(controller().stopCasting());
        EXPECT_TRUE(handler->playbackState().playing);
        if (c.seeksLocally) {
            ASSERT_EQ(engine->seeks().size(), seeksBefore + 1);
            EXPECT_EQ(engine->seeks().last(), c.receiverPosition);
        } else {
            EXPECT_EQ(engine->seeks().size(), seeksBefore);
        }
        await(controller().disconnect());
    }
}

// Casting again after a stop starts from where the receiver was.
TEST_F(GoogleCastTest, CastingAgainStartsFromTheReceiversPosition) {
    start();
    playQueue({"t1"});
    connectTo();
    session()->reportPosition(Ms(42000));
    await(controller().stopCasting());
    await(controller().castCurrent());
    ASSERT_EQ(session()->loads.size(), 2);
    EXPECT_EQ(session()->loads.last().startPosition, Ms(42000));
}

TEST_F(GoogleCastTest, DiscoveryListsDevicesOfTheCurrentRunOnly) {
    start();
    await(controller().startDiscovery());
    ASSERT_EQ(service()->discoveries.size(), 1);
    EXPECT_EQ(service()->discoveryProtocols.first(), QList<CastProtocol>{CastProtocol::chromecast});
    EXPECT_TRUE(state().discovering);
    // Already looking: nothing new starts.
    await(controller().startDiscovery());
    EXPECT_EQ(service()->discoveries.size(), 1);

    const auto first = service()->lastDiscovery();
    first->push({device(QStringLiteral("Salon"))});
    EXPECT_EQ(state().devices, QList<CastDevice>{device(QStringLiteral("Salon"))});

    controller().stopDiscovery();
    EXPECT_FALSE(state().discovering);
    EXPECT_EQ(service()->stopDiscoveryCalls, 1);
    first->push({device(QStringLiteral("Cuisine"))});
    first->fail(QStringLiteral("trop tard"));
    EXPECT_EQ(state().devices, QList<CastDevice>{device(QStringLiteral("Salon"))});
    EXPECT_FALSE(state().error.has_value());

    // A new run starts empty; the old one still cannot write into it.
    await(controller().startDiscovery());
    EXPECT_TRUE(state().devices.isEmpty());
    first->push({device(QStringLiteral("Cuisine"))});
    EXPECT_TRUE(state().devices.isEmpty());
    service()->lastDiscovery()->finish();
    EXPECT_FALSE(state().discovering);
}

TEST_F(GoogleCastTest, DiscoveryFailures) {
    start();
    service()->failDiscoveryWith = QStringLiteral("réseau indisponible");
    await(controller().startDiscovery());
    EXPECT_FALSE(state().discovering);
    EXPECT_EQ(state().error, QStringLiteral("Erreur: réseau indisponible"));

    service()->failDiscoveryWith.reset();
    await(controller().startDiscovery());
    EXPECT_FALSE(state().error.has_value());
    service()->lastDiscovery()->fail(QStringLiteral("multidiffusion refusée"));
    EXPECT_FALSE(state().discovering);
    EXPECT_EQ(state().error, QStringLiteral("Erreur de découverte: multidiffusion refusée"));
}

TEST_F(GoogleCastTest, DisconnectAfterAFailedConnectShowsTheRememberedName) {
    store.seed(QStringLiteral("cast_last_device"),
               castDeviceToJsonText(device(QStringLiteral("Chambre"))));
    start();
    EXPECT_EQ(state().lastDeviceName, QStringLiteral("Chambre"));
    service()->failConnectsWith = QStringLiteral("appareil injoignable");
    connectTo(device(QStringLiteral("Salon")));
    EXPECT_FALSE(state().connected);
    EXPECT_FALSE(state().connecting);
    EXPECT_EQ(state().error, QStringLiteral("Connexion impossible à Salon: appareil injoignable"));

    await(controller().disconnect());
    GoogleCastState expected;
    expected.lastDeviceName = QStringLiteral("Chambre");
    EXPECT_EQ(state(), expected);
}

TEST_F(GoogleCastTest, DisconnectClosesTheSessionAndForgetsItsState) {
    start();
    playQueue({"t1", "t2"});
    connectTo();
    FakeCastSession* closed = session();
    await(controller().disconnect());
    EXPECT_TRUE(closed->calls.contains(QStringLiteral("disconnect")));
    GoogleCastState expected;
    expected.lastDeviceName = QStringLiteral("Salon");
    EXPECT_EQ(state(), expected);
    // Reports of the closed session change nothing; no advance follows.
    closed->report(CastSessionState::idle);
    clock->advance(Ms(2000));
    drain();
    EXPECT_EQ(state(), expected);
    EXPECT_EQ(closed->loads.size(), 1);
}

TEST_F(GoogleCastTest, ReconnectLastDevice) {
    struct Case {
        const char* name;
        std::optional<QString> stored;
        bool expected;
    };
    const QList<Case> cases = {
        {"nothing stored", std::nullopt, false},
        {"empty", QString(), false},
        {"not JSON", QStringLiteral("{pas du json"), false},
        {"unknown protocol",
         QStringLiteral(
             R"({"id":"a","name":"A","protocol":"miracast","address":"127.0.0.1","port":8009})"),
         false},
        {"a receiver", castDeviceToJsonText(device(QStringLiteral("Bureau"))), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored) {
            store.seed(QStringLiteral("cast_last_device"), *c.stored);
        }
        start();
        const GoogleCastState before = state();
        EXPECT_EQ(await(controller().reconnectLastDevice()), c.expected);
        if (c.expected) {
            EXPECT_EQ(service()->connects.last(), device(QStringLiteral("Bureau")));
            EXPECT_EQ(state().deviceName, QStringLiteral("Bureau"));
        } else {
            EXPECT_EQ(state(), before);
            EXPECT_FALSE(state().error.has_value());
        }
        container.reset();
    }
}

TEST_F(GoogleCastTest, AFailedLoadStopsCastingAndAutoAdvance) {
    start();
    playQueue({"t1", "t2"});
    service()->sessionInitialState = CastSessionState::connected;
    connectTo();
    session()->failLoadsWith = QStringLiteral("délai dépassé");
    await(controller().skipToNext());
    const GoogleCastState now = state();
    EXPECT_FALSE(now.casting);
    EXPECT_TRUE(now.connected);
    EXPECT_EQ(now.error, QStringLiteral("Échec de lecture sur Salon: délai dépassé"));
    session()->report(CastSessionState::idle);
    clock->advance(Ms(2000));
    drain();
    EXPECT_EQ(session()->loads.size(), 2);
}

TEST_F(GoogleCastTest, ASecondConnectWhileConnectingIsIgnored) {
    start();
    service()->hangConnects = true;
    auto first = controller().connect(device(QStringLiteral("Salon")));
    EXPECT_TRUE(state().connecting);
    await(controller().connect(device(QStringLiteral("Cuisine"))));
    EXPECT_EQ(service()->connects.size(), 1);
    service()->releaseConnects();
    await(std::move(first));
    EXPECT_EQ(state().deviceName, QStringLiteral("Salon"));
}

TEST_F(GoogleCastTest, TransportCommandsGoToTheSessionAndFailuresAreIgnored) {
    start();
    playQueue({"t1"});
    connectTo();
    await(controller().pause());
    await(controller().play());
    await(controller().seek(Ms(12000)));
    EXPECT_EQ(session()->calls.mid(1), (QStringList{QStringLiteral("pause"), QStringLiteral("play"),
                                                    QStringLiteral("seek")}));
    EXPECT_EQ(state().position, Ms(12000));
    session()->failCommandsWith = QStringLiteral("refusé");
    await(controller().seek(Ms(20000)));
    await(controller().play());
    EXPECT_EQ(state().position, Ms(20000));
    EXPECT_FALSE(state().error.has_value());
}

TEST(GoogleCastStateTest, CopyWithKeepsWhatIsNotGivenAndClearsErrorOnlyOnRequest) {
    GoogleCastState base;
    base.deviceName = QStringLiteral("Salon");
    base.error = QStringLiteral("Erreur: x");
    base.duration = std::chrono::milliseconds(5000);
    const GoogleCastState playing = base.copyWith({.isPlaying = true});
    EXPECT_TRUE(playing.isPlaying);
    EXPECT_EQ(playing.deviceName, base.deviceName);
    EXPECT_EQ(playing.error, base.error);
    EXPECT_EQ(playing.duration, base.duration);
    EXPECT_FALSE(base.copyWith({.clearError = true}).error.has_value());
}

}  // namespace
}  // namespace vorelune::test
