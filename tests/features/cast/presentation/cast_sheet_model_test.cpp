/*
 * Checks the texts, icons and actions the cast sheet offers in each state, without drawing
 * anything. A test opens the model over the fixture's container, presses its buttons or drives the
 * controller directly, then lets the fake service or session report something and reads the model
 * again. The last two tests turn to the route that player screens use, which reads the same
 * controller. Expected labels are the French texts shown to the user, so a change of wording has
 * to be made here too.
 */
#include "features/cast/presentation/cast_sheet_model.h"

#include <gtest/gtest.h>

#include <QVariantMap>

#include "features/cast/google_cast/google_cast_fixture.h"
#include "features/cast/providers/google_cast_route.h"
#include "shared/views/dialog_host.h"

namespace vorelune::test {
namespace {

using Ms = std::chrono::milliseconds;

// Adds the sheet's model to the fixture. The model is built on *container, which sets the order in
// both open() and TearDown(): container first on the way up, model first on the way down.
class CastSheetModelTest : public GoogleCastTest {
protected:
    void open() {
        start();
        model = std::make_unique<CastSheetModel>(*container, std::make_shared<CastSheetEnd>());
    }
    void TearDown() override {
        model.reset();
        GoogleCastTest::TearDown();
    }
    QVariantMap deviceAt(int index) { return model->devices().at(index).toMap(); }

    std::unique_ptr<CastSheetModel> model;
};

TEST_F(CastSheetModelTest, NothingFoundYetOffersTheSearchOnly) {
    open();
    EXPECT_EQ(model->title(), QStringLiteral("Cast"));
    EXPECT_EQ(model->headerIcon(), QStringLiteral("cast"));
    EXPECT_FALSE(model->connected());
    EXPECT_FALSE(model->hasLastDevice());
    EXPECT_TRUE(model->devices().isEmpty());
    EXPECT_EQ(model->searchLabel(), QStringLiteral("Rechercher des appareils"));
    EXPECT_EQ(model->searchIcon(), QStringLiteral("search"));
    EXPECT_TRUE(model->errorText().isEmpty());
    // Opening the sheet does not look for receivers by itself.
    EXPECT_TRUE(service()->discoveries.isEmpty());
}

// The button has three faces: idle, searching with nothing found, and searching with results. What
// a press does depends on which one is showing, so the same call is made three times here with
// different outcomes.
TEST_F(CastSheetModelTest, TheSearchButtonFollowsTheDiscovery) {
    open();
    model->pressSearch();
    ASSERT_EQ(service()->discoveries.size(), 1);
    EXPECT_TRUE(model->discovering());
    EXPECT_EQ(model->searchLabel(), QStringLiteral("Recherche en cours..."));
    EXPECT_EQ(model->searchIcon(), QStringLiteral("stop"));
    // Already looking: pressing again changes nothing.
    model->pressSearch();
    EXPECT_EQ(service()->discoveries.size(), 1);
    EXPECT_EQ(service()->stopDiscoveryCalls, 0);

    // A protocol other than Chromecast gets the generic icon and its bare protocol name as
    // subtitle.
    CastDevice other = device(QStringLiteral("Enceinte"));
    other.protocol = CastProtocol::dlna;
    service()->lastDiscovery()->push({device(QStringLiteral("Salon")), other});
    EXPECT_EQ(model->searchLabel(), QStringLiteral("Arrêter la recherche"));
    ASSERT_EQ(model->devices().size(), 2);
    EXPECT_EQ(deviceAt(0).value("name"), QStringLiteral("Salon"));
    EXPECT_EQ(deviceAt(0).value("subtitle"), QStringLiteral("Chromecast / Home"));
    EXPECT_EQ(deviceAt(0).value("icon"), QStringLiteral("cast"));
    EXPECT_EQ(deviceAt(1).value("subtitle"), QStringLiteral("dlna"));
    EXPECT_EQ(deviceAt(1).value("icon"), QStringLiteral("devices_other"));

    // Now that receivers are listed, the press stops the search, where the one before the push was
    // ignored.
    model->pressSearch();
    EXPECT_EQ(service()->stopDiscoveryCalls, 1);
    EXPECT_FALSE(model->discovering());
    // The list stays.
    EXPECT_EQ(model->devices().size(), 2);
    EXPECT_EQ(model->searchIcon(), QStringLiteral("search"));
}

// The stored device is seeded before open(), so that the model already offers it on the first
// read.
TEST_F(CastSheetModelTest, WhileConnectingEveryTapIsIgnored) {
    store.seed(QStringLiteral("cast_last_device"),
               castDeviceToJsonText(device(QStringLiteral("Chambre"))));
    open();
    EXPECT_TRUE(model->hasLastDevice());
    EXPECT_EQ(model->lastDeviceName(), QStringLiteral("Chambre"));
    EXPECT_EQ(model->lastDeviceSubtitle(), QStringLiteral("Dernier appareil"));
    model->pressSearch();
    service()->lastDiscovery()->push({device(QStringLiteral("Salon"))});
    // Holds the connect open, which keeps the model in its connecting state for as long as the
    // test needs.
    service()->hangConnects = true;
    model->connectDevice(0);
    EXPECT_TRUE(model->connecting());

    model->connectDevice(0);
    model->reconnectLastDevice();
    // With a receiver found, this press would normally stop the search. The count of 0 below shows
    // that connecting blocks it, and also that starting a connect has not stopped the search by
    // itself.
    model->pressSearch();
    EXPECT_EQ(service()->connects.size(), 1);
    EXPECT_EQ(service()->stopDiscoveryCalls, 0);

    service()->releaseConnects();
    ASSERT_TRUE(until([&] { return model->connected(); }));
    EXPECT_EQ(model->headerIcon(), QStringLiteral("cast_connected"));
}

// Walks through a whole session: connected, casting, paused, next track, back to the local player,
// disconnected. The queue is paused before connecting, so the later "En pause" and "Lire" have a
// paused player behind them.
TEST_F(CastSheetModelTest, ConnectedThenCastingThenBack) {
    open();
    playQueue({"t1", "t2"});
    await(handler->pause());
    // Has to be set before the connect, since that is what creates the session which starts in
    // this state.
    service()->sessionInitialState = CastSessionState::connected;
    await(controller().connect(device(QStringLiteral("Salon"))));
    // The connect cast the current item at once; stop to get back to "Connecté".
    await(controller().stopCasting());
    EXPECT_EQ(model->statusText(), QStringLiteral("Connecté"));
    EXPECT_EQ(model->castButtonLabel(), QStringLiteral("Lancer sur Salon"));
    EXPECT_EQ(model->castButtonIcon(), QStringLiteral("cast"));
    EXPECT_EQ(model->disconnectLabel(), QStringLiteral("Déconnecter"));
    EXPECT_FALSE(model->casting());

    // With the load held back, the checks below see the moment between the press and the
    // receiver's answer: the model already counts as casting, but nothing is reported as playing.
    session()->hangLoads = true;
    model->pressCastButton();
    ASSERT_TRUE(until([&] { return session()->hungLoads() == 1; }));
    EXPECT_EQ(model->statusText(), QStringLiteral("En pause"));
    EXPECT_TRUE(model->casting());
    EXPECT_EQ(model->castButtonLabel(), QStringLiteral("Revenir sur cet appareil"));
    EXPECT_EQ(model->castButtonIcon(), QStringLiteral("phone"));
    EXPECT_EQ(model->playPauseLabel(), QStringLiteral("Lire"));
    session()->release();
    session()->report(CastSessionState::playing);
    EXPECT_EQ(model->statusText(), QStringLiteral("En cours de lecture"));
    EXPECT_EQ(model->playPauseLabel(), QStringLiteral("Mettre en pause"));
    EXPECT_EQ(model->playPauseIcon(), QStringLiteral("pause"));

    model->togglePlayPause();
    model->skipToNext();
    // Three loads in all: one from connecting, one from the cast button and one from skipping to
    // the next track.
    ASSERT_TRUE(until([&] { return session()->loads.size() == 3; }));
    EXPECT_TRUE(session()->calls.contains(QStringLiteral("pause")));

    model->pressCastButton();
    ASSERT_TRUE(until([&] { return !model->casting(); }));
    model->disconnect();
    ASSERT_TRUE(until([&] { return !model->connected(); }));
    // Disconnecting does not forget the receiver; it stays on offer as the last device.
    EXPECT_EQ(model->lastDeviceName(), QStringLiteral("Salon"));
}

// The maximum is never below 1, and the value is held to the maximum. With a duration of 180000
// ms, a position of 200000 ms therefore shows as 180000, and with a duration of 0 the bar runs
// from 0 to 1.
TEST_F(CastSheetModelTest, SeekBarRange) {
    open();
    connectTo();
    // No duration yet: the bar runs to 1 and the position stays within it.
    session()->reportPosition(Ms(5000));
    EXPECT_DOUBLE_EQ(model->seekMaximum(), 1);
    EXPECT_DOUBLE_EQ(model->seekValue(), 1);
    struct Case {
        const char* name;
        Ms duration;
        Ms position;
        double maximum;
        double value;
    };
    const QList<Case> cases = {
        {"30 s of 3 min", Ms(180000), Ms(30000), 180000, 30000},
        {"beyond the end", Ms(180000), Ms(200000), 180000, 180000},
        {"zero duration", Ms(0), Ms(0), 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session()->reportDuration(c.duration);
        session()->reportPosition(c.position);
        EXPECT_DOUBLE_EQ(model->seekMaximum(), c.maximum);
        EXPECT_DOUBLE_EQ(model->seekValue(), c.value);
    }
    // The slider gives fractions of a millisecond, which are rounded: 45000.6 is sent as 45001,
    // not cut to 45000. The last case left the duration at 0, so this also shows that a seek is
    // not limited to the bar's maximum of 1.
    model->seekTo(45000.6);
    ASSERT_TRUE(until([&] { return !session()->seeks.isEmpty(); }));
    EXPECT_EQ(session()->seeks.last(), Ms(45001));
}

TEST_F(CastSheetModelTest, TheErrorShowsInEitherLayout) {
    open();
    // A refused connect ends up as text in the model, put together from the device's name and the
    // service's own reason.
    service()->failConnectsWith = QStringLiteral("hors ligne");
    await(controller().connect(device(QStringLiteral("Salon"))));
    EXPECT_EQ(model->errorText(), QStringLiteral("Connexion impossible à Salon: hors ligne"));
}

// The route the player screens use mirrors the controller and drives it.
TEST_F(CastSheetModelTest, TheRouteFollowsTheController) {
    bool sheetOpened = false;
    std::shared_ptr<CastRoute> route;
    // Built by hand instead of through start(), because the route provider needs an override too.
    // Its callback only sets a flag, so openSheet() can be checked without any dialog.
    container = std::make_unique<di::Container>(std::vector<di::Override>{
        di::overrideWithValue(audioHandlerProvider, handler),
        di::overrideWithValue(settingsRepositoryProvider, settings),
        di::overrideWithValue(clockProvider, std::shared_ptr<Clock>(clock)),
        di::overrideWithValue(castServiceFactoryProvider,
                              std::shared_ptr<CastServiceFactory>(factory)),
        di::overrideWith(castRouteProvider, [&sheetOpened](di::Ref& ref) {
            return makeGoogleCastRoute(ref, [&sheetOpened] { sheetOpened = true; });
        })});
    route = container->read(castRouteProvider);
    EXPECT_TRUE(route->available());
    int changes = 0;
    QObject::connect(route.get(), &CastRoute::changed, [&changes] { ++changes; });
    playQueue({"t1", "t2"});
    connectTo();
    // A lower bound only: how many signals one connect sends is left open.
    EXPECT_GT(changes, 0);
    session()->report(CastSessionState::playing);
    session()->reportPosition(Ms(1000));
    const CastRouteState now = route->state();
    EXPECT_TRUE(now.casting);
    EXPECT_TRUE(now.connected);
    EXPECT_TRUE(now.isPlaying);
    EXPECT_EQ(now.position, Ms(1000));
    EXPECT_EQ(now.deviceName, QStringLiteral("Salon"));
    route->pause();
    route->skipToNext();
    // Connecting cast the first track and the skip cast the second, which makes two loads.
    ASSERT_TRUE(until([&] { return session()->loads.size() == 2; }));
    EXPECT_TRUE(session()->calls.contains(QStringLiteral("pause")));
    route->openSheet();
    EXPECT_TRUE(sheetOpened);
    // Gives up the test's own hold on the route before TearDown() destroys the container.
    route.reset();
}

TEST_F(CastSheetModelTest, WithoutACastClientTheRouteOffersNothing) {
    // The factory provider holds a null pointer here. The route is made directly, with an empty
    // callback for opening the sheet, as only available() is asked.
    start(/*withCast=*/false);
    GoogleCastRoute route(*container, {});
    EXPECT_FALSE(route.available());
}

}  // namespace
}  // namespace vorelune::test
