/*
 * Drives ChromecastSession against a TestCastReceiver on the loopback address, from opening
 * through loading and playback to the ways a session can end. A load passes through WrapAsHls,
 * which has PassThroughProxy publish a playlist on the loopback media server; the receiver then
 * fetches that playlist and the track it names. The fixture records the session's signals in
 * lists, and shared flags tell what became of the proxy even after the session has destroyed it.
 * Tests must open a session before loading, and clear the recorded states before waiting for one
 * that was already seen.
 */
#include "platform/cast/chromecast_session.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <chrono>
#include <cmath>
#include <memory>

#include "support/async.h"
#include "support/http_unresponsive_listener.h"
#include "support/loopback_server.h"
#include "support/test_cast_receiver.h"

namespace vorelune {
namespace {

using namespace std::chrono_literals;
using test::LoopbackServer;
using test::Reply;
using test::TestCastReceiver;
using Ms = std::chrono::milliseconds;

// A stand-in for the media proxy: remote URLs pass unchanged, and a wrapped
// playlist is served by the test's loopback server. It records where the
// session made it listen.
class PassThroughProxy final : public LocalMediaProxy {
public:
    // The address and the flag are shared with the fixture because the session owns the proxy and
    // may destroy it before the test looks. The server is only borrowed and must outlive the
    // proxy.
    PassThroughProxy(LoopbackServer* server, std::shared_ptr<QHostAddress> listenedOn,
                     std::shared_ptr<bool> listening)
        : server_(server), listenedOn_(std::move(listenedOn)), listening_(std::move(listening)) {}

    // The headers are dropped, so the receiver fetches the track straight from the media server
    // without them.
    QUrl registerRemote(const QUrl& remote, const HttpHeaders&) override { return remote; }
    // Publishes a playlist with the URL as its single segment. The target duration must be a whole
    // number no smaller than the segment, hence the rounding up: 2500 ms arrives as 2.5 and gives
    // a target of 3 and an EXTINF of 2.5. Without a duration, 99999 seconds stands in for it. The
    // path is fixed, so a later load publishes its playlist at the same URL.
    QUrl wrapInHlsPlaylist(const QUrl& url, std::optional<double> durationSeconds) override {
        const double seconds = durationSeconds.value_or(99999);
        const QByteArray playlist =
            "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-PLAYLIST-TYPE:VOD\n"
            "#EXT-X-TARGETDURATION:" +
            QByteArray::number(static_cast<int>(std::ceil(seconds))) +
            "\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:" + QByteArray::number(seconds) + ",\n" +
            url.toEncoded() + "\n#EXT-X-ENDLIST\n";
        server_->on("GET", QStringLiteral("/wrapped.m3u8"),
                    Reply::text(playlist, 200, "application/vnd.apple.mpegurl"));
        return QUrl(server_->url(QStringLiteral("/wrapped.m3u8")));
    }
    bool listen(const QHostAddress& address) override {
        *listenedOn_ = address;
        *listening_ = true;
        return true;
    }
    // Only an explicit close clears the flag; destroying the proxy leaves it as it was. A false
    // flag therefore shows that the session really called close.
    void close() override { *listening_ = false; }
    void forgetRegistrations() override {}
    bool isListening() const override { return *listening_; }

private:
    LoopbackServer* server_;
    std::shared_ptr<QHostAddress> listenedOn_;
    std::shared_ptr<bool> listening_;
};

// What the app's transformer does: everything reaches the receiver as HLS.
class WrapAsHls final : public CastMediaTransformer {
public:
    // The remote is registered first, so that the playlist names the proxy's URL and not the
    // original one. Media that is already HLS is registered but not wrapped a second time.
    CastMedia transform(const CastMedia& media, CastMediaProxy& proxy) override {
        CastMedia out = media;
        out.url = proxy.registerRemote(media.url, media.headers);
        if (media.contentType != CastContentType::hls) {
            std::optional<double> seconds;
            if (media.duration) {
                // Dividing by 1000.0 keeps the fraction: 2500 ms becomes 2.5, where an integer
                // division would give 2.
                seconds = static_cast<double>(media.duration->count()) / 1000.0;
            }
            out.url = proxy.wrapInHlsPlaylist(out.url, seconds);
        }
        out.contentType = CastContentType::hls;
        return out;
    }
};

class ChromecastSessionTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so a receiver that could not
    // start gives one clear message instead of a row of timeouts.
    void SetUp() override {
        ASSERT_TRUE(receiver_ && receiver_->isListening())
            << "the test receiver could not start (is the openssl command installed?)";
        // The bytes are no real audio: the test receiver is judged on what it fetched and with
        // which status, not on decoding it.
        media_.on("GET", QStringLiteral("/stream/track.mp3"),
                  Reply::text(QByteArray(4096, 'a'), 200, "audio/mpeg"));
    }

    ChromecastSessionOptions fastOptions() const {
        ChromecastSessionOptions options;
        // Generous where time is not what a test is about: sanitizers and
        // valgrind slow the handshake down a lot.
        options.channel.connectTimeout = 8s;
        // Fifteen pings fit into the liveness timeout, so a few late answers on a slow machine do
        // not end the session.
        options.channel.pingInterval = 200ms;
        options.channel.livenessTimeout = 3s;
        options.launchTimeout = 5s;
        options.loadTimeout = 5s;
        options.requestTimeout = 5s;
        // Positions are due far more often than status polls, about six to one, so a test can see
        // the session moving the position by itself between two reports.
        options.positionInterval = 50ms;
        options.statusPollInterval = 300ms;
        return options;
    }

    // The signals are connected before the session is handed out, so the state reported while
    // opening is recorded too. The lambdas hold the fixture, which outlives the sessions because
    // these are locals of the test bodies.
    std::unique_ptr<ChromecastSession> makeSession(ChromecastSessionOptions options) {
        auto session = std::make_unique<ChromecastSession>(
            std::make_shared<WrapAsHls>(),
            [this] {
                // Counting here shows whether the session got far enough to ask for a proxy at
                // all.
                ++proxiesMade_;
                return std::make_unique<PassThroughProxy>(&media_, listenedOn_, proxyListening_);
            },
            std::move(options));
        QObject::connect(session.get(), &CastSession::stateChanged,
                         [this](CastSessionState s) { states_.append(s); });
        QObject::connect(session.get(), &CastSession::positionChanged,
                         [this](Ms p) { positions_.append(p); });
        QObject::connect(session.get(), &CastSession::durationChanged,
                         [this](Ms d) { durations_.append(d); });
        return session;
    }

    // Returns a session that is already connected; a failure to open leaves as an exception and
    // ends the test.
    std::unique_ptr<ChromecastSession> openSession() {
        auto session = makeSession(fastOptions());
        test::await(session->open(QHostAddress(QHostAddress::LocalHost), receiver_->port()));
        return session;
    }

    // The content type is anything but HLS, which sends the item through the wrapping branch of
    // WrapAsHls. The word in the authorization header is there to be searched for later in what
    // the receiver was sent.
    CastMedia track(std::optional<Ms> start = std::nullopt) const {
        CastMedia media;
        media.url = QUrl(media_.url(QStringLiteral("/stream/track.mp3")));
        media.contentType = CastContentType::mp4;
        media.headers.set("Authorization", "Bearer secret");
        media.title = QStringLiteral("Clair de lune");
        media.artworkUrl = QUrl(QStringLiteral("http://127.0.0.1:9/cover.jpg"));
        media.startPosition = start;
        media.duration = 2500ms;
        return media;
    }

    // Looks through the recorded states, not at the current one. It catches a state that has
    // already passed, but it also returns at once if the state was recorded earlier, so clear
    // states_ before waiting for a second occurrence.
    bool waitForState(CastSessionState state, Ms timeout = 5s) {
        return test::processUntil([&] { return states_.contains(state); }, timeout);
    }

    // Held by pointer so that a test can swap in a receiver with other options, or a fresh one for
    // each case. This has to happen before the session opens, since the port changes with it.
    std::unique_ptr<TestCastReceiver> receiver_ = std::make_unique<TestCastReceiver>();
    LoopbackServer media_;
    std::shared_ptr<QHostAddress> listenedOn_ = std::make_shared<QHostAddress>();
    std::shared_ptr<bool> proxyListening_ = std::make_shared<bool>(false);
    int proxiesMade_ = 0;
    QList<CastSessionState> states_;
    QList<Ms> positions_;
    QList<Ms> durations_;
};

// Loads without waiting; records how the load ended.
QCoro::Task<> loadRecording(CastSession* session, CastMedia media, QString* error, bool* settled) {
    // The caller does not await the task but turns the event loop until settled is true. The
    // session and both out-pointers must stay valid until then, while the media is moved into the
    // coroutine and needs no care. Only a CastError is recorded; anything else would leave settled
    // false.
    try {
        co_await session->load(std::move(media));
    } catch (const CastError& e) {
        *error = e.message();
    }
    *settled = true;
}

// Runs a step that is expected to fail and returns its message. Exceptions of other types pass
// through and fail the test.
QString castErrorOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const CastError& error) {
        return error.message();
    }
    // A step that did not throw gives an empty string, which matches none of the expected
    // messages, so comparing the text also checks that it threw.
    return {};
}

TEST_F(ChromecastSessionTest, OpensByLaunchingTheMediaPlayerAndStartsTheProxyOnTheChannelAddress) {
    auto session = openSession();
    EXPECT_EQ(session->state(), CastSessionState::connected);
    // Comparing the whole list shows that connected was reported once and that nothing else came
    // before it.
    EXPECT_EQ(states_, QList<CastSessionState>{CastSessionState::connected});
    EXPECT_EQ(session->transportId(), receiver_->transportId());
    EXPECT_EQ(
        receiver_->received(QString::fromLatin1(castns::receiver), QStringLiteral("LAUNCH")).size(),
        1);
    // Both virtual connections were opened, the player's after the launch. A
    // CONNECT has no answer: the receiver may read the second one after the
    // session is up.
    QStringList connects;
    test::processUntil([&] {
        // received() returns the full log, so the list is rebuilt on each pass; without the clear,
        // the first CONNECT would be counted twice and end the wait too early.
        connects.clear();
        for (const auto& message : receiver_->received()) {
            if (message.json().value(QStringLiteral("type")).toString() ==
                QStringLiteral("CONNECT")) {
                connects.append(message.destinationId);
            }
        }
        return connects.size() >= 2;
    });
    EXPECT_EQ(connects, (QStringList{QStringLiteral("receiver-0"), receiver_->transportId()}));
    EXPECT_TRUE(*proxyListening_);
    EXPECT_EQ(*listenedOn_, QHostAddress(QHostAddress::LocalHost));

    // The heartbeat runs both ways: we answer the receiver's pings (sent from
    // its own transport id) and ping it.
    ASSERT_TRUE(test::processUntil([&] {
        // Two of each show that the exchange repeats and was not a single ping at the start.
        return receiver_->pongsReceived() >= 2 &&
               receiver_->received(QString::fromLatin1(castns::heartbeat), QStringLiteral("PING"))
                       .size() >= 2;
    }));
    EXPECT_EQ(session->state(), CastSessionState::connected);

    test::await(session->disconnect());
    EXPECT_EQ(states_.last(), CastSessionState::disconnected);
    EXPECT_FALSE(*proxyListening_);
    // Two CLOSE messages, one for each virtual connection opened above. They must reach the
    // receiver before the socket closes.
    ASSERT_TRUE(test::processUntil([&] {
        return receiver_->received(QString::fromLatin1(castns::connection), QStringLiteral("CLOSE"))
                   .size() == 2;
    }));
    EXPECT_TRUE(test::processUntil([&] { return receiver_->openConnections() == 0; }));
}

TEST_F(ChromecastSessionTest, JoinsAMediaPlayerAlreadyRunning) {
    TestCastReceiver::Options options;
    // With the player already running, open must take over its transport and send no LAUNCH.
    options.appRunning = true;
    receiver_ = std::make_unique<TestCastReceiver>(options);
    auto session = openSession();
    EXPECT_EQ(session->state(), CastSessionState::connected);
    EXPECT_TRUE(receiver_->received(QString::fromLatin1(castns::receiver), QStringLiteral("LAUNCH"))
                    .isEmpty());
}

TEST_F(ChromecastSessionTest, FailsToOpenWhenTheReceiverCannotBeReachedOrStarted) {
    {
        SCOPED_TRACE("launch refused");
        receiver_->setLaunchError(true);
        auto session = makeSession(fastOptions());
        EXPECT_EQ(castErrorOf([&] {
                      test::await(
                          session->open(QHostAddress(QHostAddress::LocalHost), receiver_->port()));
                  }),
                  QStringLiteral("le récepteur n'a pas pu lancer le lecteur"));
        // The proxy is made only once the player is up, so a refused launch creates none, and no
        // state is reported for a session that never opened.
        EXPECT_EQ(proxiesMade_, 0);
        EXPECT_TRUE(states_.isEmpty());
    }
    {
        SCOPED_TRACE("nothing listens");
        auto session = makeSession(fastOptions());
        const quint16 closedPort = QUrl(test::unreachableBaseUrl()).port();
        EXPECT_EQ(castErrorOf([&] {
                      test::await(session->open(QHostAddress(QHostAddress::LocalHost), closedPort));
                  }),
                  QStringLiteral("connexion au récepteur impossible"));
    }
    {
        SCOPED_TRACE("the handshake is never answered");
        test::UnresponsiveListener silent(test::UnresponsiveListener::Mode::NoReads);
        auto options = fastOptions();
        // Shortened from 8 s, since this case has to sit through the whole timeout. The socket
        // connects, but its peer does not read, so only the timer can end the wait.
        options.channel.connectTimeout = 300ms;
        auto session = makeSession(options);
        EXPECT_EQ(
            castErrorOf([&] {
                test::await(session->open(QHostAddress(QHostAddress::LocalHost), silent.port()));
            }),
            QStringLiteral("le récepteur ne répond pas"));
    }
}

TEST_F(ChromecastSessionTest, LoadsAnItemThatTheReceiverFetchesThroughTheProxyAndPlays) {
    auto session = openSession();
    test::await(session->load(track(1000ms)));

    // The load completes once the receiver took the item, before it plays.
    EXPECT_EQ(states_.mid(0, 2),
              (QList<CastSessionState>{CastSessionState::connected, CastSessionState::loading}));
    // Either state is right: the receiver may have begun to play by the time the awaiting code
    // runs again.
    EXPECT_TRUE(session->state() == CastSessionState::buffering ||
                session->state() == CastSessionState::playing);
    ASSERT_TRUE(waitForState(CastSessionState::playing));

    // The receiver fetched the wrapped playlist, then the file it names.
    EXPECT_EQ(receiver_->fetchedUrls(),
              (QList<QUrl>{QUrl(media_.url(QStringLiteral("/wrapped.m3u8"))),
                           QUrl(media_.url(QStringLiteral("/stream/track.mp3")))}));
    EXPECT_EQ(receiver_->fetchStatuses(), (QList<int>{200, 200}));

    const auto loads =
        receiver_->received(QString::fromLatin1(castns::media), QStringLiteral("LOAD"));
    ASSERT_EQ(loads.size(), 1);
    const QJsonObject load = loads.first();
    const QJsonObject media = load.value(QStringLiteral("media")).toObject();
    EXPECT_TRUE(load.value(QStringLiteral("autoplay")).toBool());
    // The start position goes out in seconds, so 1000 ms becomes 1.0; likewise the duration of
    // 2500 ms becomes 2.5 below.
    EXPECT_DOUBLE_EQ(load.value(QStringLiteral("currentTime")).toDouble(), 1.0);
    EXPECT_EQ(load.value(QStringLiteral("sessionId")).toString(), receiver_->transportId());
    EXPECT_EQ(media.value(QStringLiteral("contentId")).toString(),
              media_.url(QStringLiteral("/wrapped.m3u8")));
    EXPECT_EQ(media.value(QStringLiteral("contentType")).toString(),
              QStringLiteral("application/vnd.apple.mpegurl"));
    EXPECT_EQ(media.value(QStringLiteral("streamType")).toString(), QStringLiteral("BUFFERED"));
    EXPECT_DOUBLE_EQ(media.value(QStringLiteral("duration")).toDouble(), 2.5);
    const QJsonObject metadata = media.value(QStringLiteral("metadata")).toObject();
    EXPECT_EQ(metadata.value(QStringLiteral("metadataType")).toInt(), 3);
    EXPECT_EQ(metadata.value(QStringLiteral("title")).toString(), QStringLiteral("Clair de lune"));
    EXPECT_EQ(metadata.value(QStringLiteral("images"))
                  .toArray()
                  .first()
                  .toObject()
                  .value(QStringLiteral("url"))
                  .toString(),
              QStringLiteral("http://127.0.0.1:9/cover.jpg"));
    // Headers stay with the proxy; the receiver is never told them.
    for (const auto& message : receiver_->received()) {
        // Searches the raw payload of each message, so the token would be found in whatever field
        // it had slipped into.
        EXPECT_FALSE(message.payloadUtf8.contains("secret"));
    }
    ASSERT_FALSE(durations_.isEmpty());
    EXPECT_EQ(durations_.last(), 2500ms);

    // Every request of the connection carries its own, increasing id.
    QList<qint64> ids;
    for (const auto& message : receiver_->received()) {
        const qint64 id =
            message.json().value(QStringLiteral("requestId")).toVariant().toLongLong();
        // Messages without a requestId read as 0 and are left out, or they would break the
        // increasing order.
        if (id != 0) {
            ids.append(id);
        }
    }
    // The comparison is strict, so a reused id fails as well as one that goes backwards.
    for (qsizetype i = 1; i < ids.size(); ++i) {
        EXPECT_GT(ids[i], ids[i - 1]);
    }
}

TEST_F(ChromecastSessionTest, PositionsMoveWhilePlayingHoldWhilePausedAndJumpOnSeek) {
    auto session = openSession();
    test::await(session->load(track()));
    ASSERT_TRUE(waitForState(CastSessionState::playing));

    // Reported at a steady cadence between the receiver's own reports.
    positions_.clear();
    // Four samples at 50 ms apart take less time than one 300 ms status poll, so most of this
    // movement is the session's own estimate.
    ASSERT_TRUE(test::processUntil([&] { return positions_.size() >= 4; }));
    EXPECT_GT(positions_.last(), positions_.first());
    EXPECT_LE(positions_.last(), 2500ms);
    // ...and checked against the receiver now and then.
    ASSERT_TRUE(test::processUntil([&] {
        return !receiver_
                    ->received(QString::fromLatin1(castns::media), QStringLiteral("GET_STATUS"))
                    .isEmpty();
    }));

    test::await(session->pause());
    ASSERT_TRUE(waitForState(CastSessionState::paused));
    positions_.clear();
    // The condition is never true: this just turns the event loop for 200 ms, time enough for four
    // position reports if the pause had not stopped them.
    test::processUntil([] { return false; }, 200ms);
    // Whether a paused session repeats its position or stays quiet is left open; it only must not
    // move.
    EXPECT_TRUE(positions_.isEmpty() || positions_.first() == positions_.last());
    EXPECT_EQ(receiver_->playerState(), QStringLiteral("PAUSED"));

    positions_.clear();
    test::await(session->seek(500ms));
    ASSERT_FALSE(positions_.isEmpty());
    EXPECT_EQ(positions_.first(), 500ms);  // at once, before the receiver's report
    // The item is still paused, so the receiver stays at 0.5 s and a narrow tolerance is enough.
    EXPECT_NEAR(receiver_->position(), 0.5, 0.05);

    // Playing was recorded before the pause; without this clear, the wait below would succeed at
    // once and prove nothing.
    states_.clear();
    test::await(session->play());
    ASSERT_TRUE(waitForState(CastSessionState::playing));
    EXPECT_EQ(receiver_->playerState(), QStringLiteral("PLAYING"));
}

TEST_F(ChromecastSessionTest, AnItemPlayedToItsEndIsIdleButOneReplacedByTheNextLoadIsNot) {
    auto session = openSession();
    test::await(session->load(track()));
    ASSERT_TRUE(waitForState(CastSessionState::playing));

    // The next load interrupts the first item: no idle on the way.
    states_.clear();
    // The receiver reports the first item as interrupted while the second loads. Idle tells the
    // player that an item is over, so passing that report on would make it move on by mistake.
    test::await(session->load(track()));
    ASSERT_TRUE(waitForState(CastSessionState::playing));
    EXPECT_FALSE(states_.contains(CastSessionState::idle));

    receiver_->finishNow();
    ASSERT_TRUE(waitForState(CastSessionState::idle));
    EXPECT_EQ(session->state(), CastSessionState::idle);
    // The last position is the full duration, even though the item was cut short here and the last
    // estimate lay well before it.
    EXPECT_EQ(positions_.last(), 2500ms);
}

TEST_F(ChromecastSessionTest, StopEndsTheItemAsIdleAndKeepsTheSession) {
    auto session = openSession();
    test::await(session->load(track()));
    ASSERT_TRUE(waitForState(CastSessionState::playing));
    test::await(session->stop());
    ASSERT_TRUE(waitForState(CastSessionState::idle));
    EXPECT_EQ(receiver_->playerState(), QStringLiteral("IDLE"));
    // Checked before the second session is made, because both sessions share this flag.
    EXPECT_TRUE(*proxyListening_);

    // Commands that need an item fail without one; a second stop is harmless.
    auto fresh = makeSession(fastOptions());
    test::await(fresh->open(QHostAddress(QHostAddress::LocalHost), receiver_->port()));
    // The session is open but has loaded nothing, so there is no item for pause to act on and it
    // must throw.
    EXPECT_EQ(castErrorOf([&] { test::await(fresh->pause()); }),
              QStringLiteral("aucun média n'est chargé sur le récepteur"));
    EXPECT_NO_THROW(test::await(fresh->stop()));
}

TEST_F(ChromecastSessionTest, ALoadThatFailsOrIsNeverAnsweredThrowsAndTheSessionStaysOpen) {
    struct Case {
        const char* name;
        // Runs after the session is open, so the fault touches the load alone and not the launch.
        std::function<void()> arrange;
        QString error;
    };
    const QList<Case> cases = {
        {"the receiver refuses the item", [&] { receiver_->setFailLoads(true); },
         QStringLiteral("le récepteur a refusé le média")},
        {"the media cannot be fetched",
         [&] { media_.on("GET", QStringLiteral("/stream/track.mp3"), Reply::empty(404)); },
         QStringLiteral("le récepteur a refusé le média")},
        {"the receiver never answers", [&] { receiver_->setAnswerLoads(false); },
         QStringLiteral("le récepteur ne répond pas")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new receiver drops the settings of the previous case. The session of that case is
        // already gone, being local to the loop body.
        receiver_ = std::make_unique<TestCastReceiver>();
        states_.clear();
        auto options = fastOptions();
        // Only the case without an answer waits this long; the refused loads end as soon as the
        // receiver replies.
        options.loadTimeout = 400ms;
        auto session = makeSession(options);
        test::await(session->open(QHostAddress(QHostAddress::LocalHost), receiver_->port()));
        c.arrange();
        EXPECT_EQ(castErrorOf([&] { test::await(session->load(track())); }), c.error);
        // The state falls back from loading to connected, so another load can be tried. Idle must
        // not appear, since it would read as an item played to its end.
        EXPECT_EQ(session->state(), CastSessionState::connected);
        EXPECT_FALSE(states_.contains(CastSessionState::idle));
        EXPECT_TRUE(*proxyListening_);
        // Puts the track back after the case that replaced it with a 404.
        media_.on("GET", QStringLiteral("/stream/track.mp3"),
                  Reply::text(QByteArray(4096, 'a'), 200, "audio/mpeg"));
    }
}

TEST_F(ChromecastSessionTest, TheEndOfTheSessionFromTheReceiverSideIsReportedAsDisconnected) {
    struct Case {
        const char* name;
        // The receiver is passed in because each case gets its own, made after this table.
        std::function<void(TestCastReceiver&)> act;
    };
    const QList<Case> cases = {
        {"garbage on the channel",
         [](TestCastReceiver& r) { r.sendRaw(QByteArray("\xff\xff\xff\xffgarbage", 11)); }},
        {"an unreadable message",
         [](TestCastReceiver& r) { r.sendRaw(QByteArray("\x00\x00\x00\x03\xff\xff\xff", 7)); }},
        {"the connection closed", [](TestCastReceiver& r) { r.dropConnections(); }},
        {"the heartbeat stops", [](TestCastReceiver& r) { r.setSilent(true); }},
        {"the player closes its connection",
         [](TestCastReceiver& r) {
             // Sent from the player's transport id, this closes the virtual connection only; the
             // socket stays up, and the session must still treat it as the end.
             r.sendMessage(r.transportId(), QStringLiteral("sender-0"),
                           QString::fromLatin1(castns::connection),
                           QJsonObject{{QStringLiteral("type"), QStringLiteral("CLOSE")}});
         }},
        {"the player is gone from the receiver",
         [](TestCastReceiver& r) {
             // A status that nobody asked for, with request id 0 and sent to all senders. It lists
             // no application, which means that the player has gone.
             r.sendMessage(QStringLiteral("receiver-0"), QStringLiteral("*"),
                           QString::fromLatin1(castns::receiver),
                           QJsonObject{{QStringLiteral("type"), QStringLiteral("RECEIVER_STATUS")},
                                       {QStringLiteral("requestId"), 0},
                                       {QStringLiteral("status"), QJsonObject{}}});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        receiver_ = std::make_unique<TestCastReceiver>();
        states_.clear();
        auto options = fastOptions();
        // Three ping intervals: short enough for the silent receiver to be noticed within the 5 s
        // wait below, yet long enough to survive the opening and the first load.
        options.channel.livenessTimeout = 600ms;
        auto session = makeSession(options);
        test::await(session->open(QHostAddress(QHostAddress::LocalHost), receiver_->port()));
        test::await(session->load(track()));
        ASSERT_TRUE(waitForState(CastSessionState::playing));

        // A load under way when it ends fails rather than hanging.
        receiver_->setAnswerLoads(false);
        QString pendingLoad;
        bool loadSettled = false;
        // The first load was answered; this one is not, so it is still waiting when the session
        // ends.
        loadRecording(session.get(), track(), &pendingLoad, &loadSettled);
        c.act(*receiver_);
        ASSERT_TRUE(waitForState(CastSessionState::disconnected, 5s));
        // Several signs of the end can arrive together, such as a CLOSE and then the socket
        // closing, but the player must hear of it once.
        EXPECT_EQ(states_.count(CastSessionState::disconnected), 1);
        EXPECT_EQ(session->state(), CastSessionState::disconnected);
        EXPECT_FALSE(*proxyListening_);
        ASSERT_TRUE(test::processUntil([&] { return loadSettled; }));
        EXPECT_EQ(pendingLoad, QStringLiteral("la connexion au récepteur a été perdue"));
        // A command given after the end gets a different message from the load that was cut off:
        // the session is closed, not just lost.
        EXPECT_EQ(castErrorOf([&] { test::await(session->play()); }),
                  QStringLiteral("la session avec le récepteur est fermée"));
        // The session also has to close its own side of the socket, even where the receiver left
        // it open.
        EXPECT_TRUE(test::processUntil([&] { return receiver_->openConnections() == 0; }));
    }
}

TEST_F(ChromecastSessionTest, ASessionDestroyedWhileWaitingLetsItsCallersGo) {
    auto session = openSession();
    receiver_->setAnswerLoads(false);
    QString error;
    bool settled = false;
    loadRecording(session.get(), track(), &error, &settled);
    // Destroying the session must resume the waiting load with an error. Otherwise the coroutine
    // would stay suspended for good, and its caller with it.
    session.reset();
    // The wait comes before error is read, and it also keeps both locals alive until the coroutine
    // has written to them.
    ASSERT_TRUE(test::processUntil([&] { return settled; }, 2s));
    EXPECT_EQ(error, QStringLiteral("la connexion au récepteur a été perdue"));
    EXPECT_FALSE(*proxyListening_);
}

}  // namespace
}  // namespace vorelune
