/*
 * Checks an mDNS browser for cast receivers by letting it question a local test responder and
 * comparing the device lists it reports with what was announced. Receivers are described as plain
 * records, handed to the responder, and come back as real datagrams, while query schedules and
 * record lifetimes move only when a test advances the clock. Signals from the discovery are
 * gathered in the fixture's lists, counter and failure texts, which the tests then read. Nothing
 * is asked until the clock is advanced, so a test starts the browser, advances past the first
 * query delay, then lets the event loop deliver the answer.
 */
#include <gtest/gtest.h>

#include <QNetworkInterface>
#include <QUdpSocket>
#include <functional>
#include <memory>
#include <random>

#include "platform/cast/mdns_discovery.h"
#include "platform/cast/mdns_message.h"
#include "support/async.h"
#include "support/test_mdns_responder.h"

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace vorelune {
namespace {

using namespace std::chrono_literals;
using test::AnnouncedCastDevice;
using test::TestMdnsResponder;

QNetworkInterface loopbackInterface() {
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        if (iface.flags().testFlag(QNetworkInterface::IsLoopBack)) {
            return iface;
        }
    }
    // A default-constructed interface is invalid, so SetUp fails a test on a machine without
    // loopback before any socket is used.
    return {};
}

// Leaves port and ttl at the struct's defaults; the expectations below show 8009 as the port that
// results.
AnnouncedCastDevice salon() {
    AnnouncedCastDevice r;
    r.instance = QStringLiteral("Chromecast-4f3c");
    r.host = QStringLiteral("4f3c-uuid");
    r.address = QHostAddress(QStringLiteral("192.168.1.20"));
    r.txt = {"id=4f3c", "fn=Salon", "md=Chromecast", "ca=4101"};
    return r;
}

// The port differs from the default, so a list showing 8010 proves that the announced port was
// read.
AnnouncedCastDevice cuisine() {
    AnnouncedCastDevice r;
    r.instance = QStringLiteral("Google-Home-Mini-77aa");
    r.host = QStringLiteral("77aa-uuid");
    r.address = QHostAddress(QStringLiteral("192.168.1.21"));
    r.port = 8010;
    r.txt = {"id=77aa", "fn=Cuisine", "md=Google Home Mini"};
    return r;
}

QStringList summary(const QList<CastDevice>& devices) {
    QStringList out;
    for (const CastDevice& d : devices) {
        out.append(
            QStringLiteral("%1 %2 %3:%4").arg(d.id, d.name, d.address.toString()).arg(d.port));
    }
    return out;
}

// The browser on the loopback interface, asking the test responder, with
// timers on a virtual clock: the test moves time, the sockets are real.
class MdnsBrowserTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(loopbackInterface().isValid()); }

    // Queries go straight to the responder's port on localhost instead of a multicast group. The
    // fixed seed makes the random first delay the same in each run, and the clock is shared with
    // the fixture so that tests can drive the browser's timers.
    MdnsCastBrowser::Options options() {
        MdnsCastBrowser::Options o;
        o.interfaces = {loopbackInterface()};
        o.destination = QHostAddress::LocalHost;
        o.destinationPort = responder.port();
        o.clock = clock;
        o.random = std::make_shared<SeededUniformRandom>(7);
        return o;
    }

    // Connecting after start() loses nothing, because neither a list nor a failure is reported
    // from inside start() itself. Calling this again replaces the previous browser.
    void start(MdnsCastBrowser::Options o) {
        browser = std::make_unique<MdnsCastBrowser>(std::move(o));
        discovery = browser->start();
        QObject::connect(discovery.get(), &CastDiscovery::devicesChanged,
                         [this](const QList<CastDevice>& devices) {
                             lists.append(devices);
                             // The list is stored before the hook runs, so the hook may stop the
                             // browser and the test still finds the report that triggered it.
                             if (onList) {
                                 onList();
                             }
                         });
        QObject::connect(discovery.get(), &CastDiscovery::finished, [this] { ++finished; });
        QObject::connect(discovery.get(), &CastDiscovery::failed,
                         [this](const QString& error) { failures.append(error); });
    }
    void start() { start(options()); }

    // Fires the first query and waits for the answer to be listed.
    bool firstList() {
        // 120 ms is the upper end of the random first delay, so the query is due whatever was
        // drawn. The 5 s limit is real time for the sockets, and virtual time stands still
        // meanwhile.
        clock->advance(120ms);
        return test::processUntil([&] { return !lists.isEmpty(); }, 5s);
    }

    // Lets the sockets deliver what is under way, for checks that something
    // does not happen.
    static void drain() {
        // The condition is never met, so this runs the event loop for the full 150 ms of real
        // time.
        test::processUntil([] { return false; }, 150ms);
    }

    // Declared before the browser, as is the responder, so both are still there when the browser
    // is destroyed.
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    TestMdnsResponder responder;
    std::unique_ptr<MdnsCastBrowser> browser;
    std::shared_ptr<CastDiscovery> discovery;
    QList<QList<CastDevice>> lists;
    std::function<void()> onList;
    int finished = 0;
    QStringList failures;
};

TEST_F(MdnsBrowserTest, ListsWhatTheResponderAnnounces) {
    AnnouncedCastDevice noId = salon();
    noId.instance = QStringLiteral("Sans-Id");
    noId.host = QStringLiteral("sans-id");
    // Without an "id=" entry the receiver has nothing to be identified by, and it must be left out
    // of the list.
    noId.txt = {"fn=Sans identifiant"};
    AnnouncedCastDevice subtype = cuisine();
    subtype.subtypeOnly = QStringLiteral("_233637DE");
    responder.setReceivers({salon(), noId, subtype});
    start();

    ASSERT_TRUE(firstList());
    ASSERT_EQ(lists.size(), 1);
    // Three receivers are set up and one is listed: the one without an id and the one announced
    // only under a subtype are both skipped.
    ASSERT_EQ(lists[0].size(), 1);
    const CastDevice& device = lists[0][0];
    EXPECT_EQ(device.id, "4f3c");
    EXPECT_EQ(device.name, "Salon");
    EXPECT_EQ(device.protocol, CastProtocol::chromecast);
    EXPECT_EQ(device.address, QHostAddress(QStringLiteral("192.168.1.20")));
    EXPECT_EQ(device.port, 8009);
    EXPECT_EQ(device.metadata,
              (QMap<QString, QString>{
                  {"id", "4f3c"}, {"fn", "Salon"}, {"md", "Chromecast"}, {"ca", "4101"}}));
    EXPECT_EQ(browser->devices(), lists[0]);

    // The query: a PTR question for the service, ID 0, from an ephemeral port.
    ASSERT_EQ(responder.queries().size(), 1);
    const test::ReceivedQuery query = responder.queries()[0];
    EXPECT_EQ(query.name, "_googlecast._tcp.local");
    EXPECT_EQ(query.type, mdns::typePtr);
    EXPECT_EQ(query.id, 0);
    EXPECT_NE(query.senderPort, 5353);
}

TEST_F(MdnsBrowserTest, ListsTwoReceiversInOneStableOrder) {
    responder.setReceivers({salon(), cuisine()});
    start();
    ASSERT_TRUE(firstList());
    // The order follows the names, Cuisine before Salon; by id, 4f3c would come first.
    const QStringList expected{"77aa Cuisine 192.168.1.21:8010", "4f3c Salon 192.168.1.20:8009"};
    EXPECT_EQ(summary(lists.last()), expected);

    // Answered in the other order, one packet each: the same list, and no
    // new report since nothing changed.
    responder.setReceivers({cuisine(), salon()});
    responder.setOnePacketPerReceiver(true);
    // Counted before the clock moves, so the wait below ends on a new query and not on the first
    // one. The second query is due 1 s after the first, which went out by 120 ms, so advancing
    // from 120 to 1120 ms reaches it.
    const qsizetype asked = responder.queries().size();
    clock->advance(1s);
    ASSERT_TRUE(test::processUntil([&] { return responder.queries().size() > asked; }));
    drain();
    EXPECT_EQ(lists.size(), 1);
    EXPECT_EQ(summary(browser->devices()), expected);
}

TEST_F(MdnsBrowserTest, AsksForAMissingAddress) {
    AnnouncedCastDevice receiver = salon();
    receiver.includeAddress = false;
    responder.setReceivers({receiver});
    start();

    ASSERT_TRUE(firstList());
    EXPECT_EQ(summary(lists.last()), QStringList{"4f3c Salon 192.168.1.20:8009"});
    // One question for the address is enough, and it is sent without further virtual time, since
    // firstList() advances the clock only once.
    ASSERT_EQ(responder.queryCount(mdns::typeA), 1);
    EXPECT_EQ(responder.queries().last().name, "4f3c-uuid.local");
}

TEST_F(MdnsBrowserTest, DropsAReceiverThatSaysGoodbye) {
    responder.setReceivers({salon(), cuisine()});
    start();
    ASSERT_TRUE(firstList());
    ASSERT_EQ(lists.last().size(), 2);

    // The responder has to forget Salon before the clock moves: the scheduled query in the next
    // second would otherwise be answered with it again.
    responder.setReceivers({cuisine()});
    responder.sendGoodbye(salon());
    drain();
    EXPECT_EQ(lists.size(), 1) << "a goodbye takes effect a second later";
    clock->advance(1s);
    // Checked without running the event loop, as the removal happens inside the clock's advance.
    ASSERT_EQ(lists.size(), 2);
    EXPECT_EQ(summary(lists.last()), QStringList{"77aa Cuisine 192.168.1.21:8010"});
}

TEST_F(MdnsBrowserTest, DropsAReceiverWhoseRecordsRunOut) {
    AnnouncedCastDevice receiver = salon();
    receiver.ttl = 10;
    responder.setReceivers({receiver});
    start();
    ASSERT_TRUE(firstList());
    // Silenced before time moves, so no answer can renew the records.
    responder.setAnswering(false);

    // Re-asked before the records run out (from 80 % of their life on), then
    // dropped when they do.
    const qsizetype asked = responder.queries().size();
    // The records arrived at 120 ms and last 10 s, so they end at 10120 ms. This step stops at
    // 10020 ms, with the receiver still listed, and the next 100 ms land exactly on the end.
    clock->advance(9900ms);
    ASSERT_TRUE(test::processUntil([&] { return responder.queries().size() > asked; }));
    EXPECT_EQ(lists.size(), 1);
    clock->advance(100ms);
    ASSERT_EQ(lists.size(), 2);
    EXPECT_TRUE(lists.last().isEmpty());
}

TEST_F(MdnsBrowserTest, KeepsAReceiverThatAnswersWhenReasked) {
    AnnouncedCastDevice receiver = salon();
    receiver.ttl = 10;
    responder.setReceivers({receiver});
    start();
    ASSERT_TRUE(firstList());

    // Every step waits for the re-asking and the answer to it.
    for (int second = 1; second <= 30; ++second) {
        const qsizetype asked = responder.queries().size();
        clock->advance(1s);
        // Seconds in which nothing is asked cost only the 50 ms wait. When a query did go out, the
        // drain gives its answer time to renew the records before the next step.
        if (responder.queries().size() > asked ||
            test::processUntil([&] { return responder.queries().size() > asked; }, 50ms)) {
            drain();
        }
    }
    // Renewed records with the same content cause no new report.
    EXPECT_EQ(lists.size(), 1);
    EXPECT_EQ(browser->devices().size(), 1);
}

TEST_F(MdnsBrowserTest, QueriesOnTheContinuousSchedule) {
    start();  // nobody to find: only the backoff sets the pace
    QList<qint64> at;
    const qint64 begin = clock->nowMs();
    for (int i = 0; i < 8; ++i) {
        // Jumps to the next timer, so the recorded times are exact and each jump must yield
        // exactly one more query.
        ASSERT_TRUE(clock->advanceToNext());
        const qsizetype expected = i + 1;
        ASSERT_TRUE(test::processUntil([&] { return responder.queries().size() == expected; }));
        at.append(clock->nowMs() - begin);
    }
    EXPECT_GE(at[0], 20);
    EXPECT_LE(at[0], 120);
    QList<qint64> gaps;
    for (int i = 1; i < at.size(); ++i) {
        gaps.append(at[i] - at[i - 1]);
    }
    // Eight queries give seven gaps. They double from 1 s up to 16 s; the next would be 32 s but
    // is capped at 30 s and stays there.
    EXPECT_EQ(gaps, (QList<qint64>{1000, 2000, 4000, 8000, 16000, 30000, 30000}));
}

TEST_F(MdnsBrowserTest, StopEndsTheStreamAndLaterAnswersChangeNothing) {
    responder.setReceivers({salon(), cuisine()});
    responder.setOnePacketPerReceiver(true);
    start();
    // Stopped on the first list, which both answers make: they arrived
    // together.
    onList = [this] { browser->stop(); };
    ASSERT_TRUE(firstList());
    drain();
    EXPECT_EQ(finished, 1);
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists[0].size(), 2);
    EXPECT_FALSE(browser->isRunning());

    // Answers after stop(), and time passing, change nothing.
    responder.sendRaw(QByteArray());
    responder.setOnePacketPerReceiver(false);
    const qsizetype asked = responder.queries().size();
    responder.sendGoodbye(cuisine());
    // Longer than the 30 s maximum gap between queries, so a schedule that survived stop() would
    // show up as an additional query.
    clock->advance(60s);
    drain();
    EXPECT_EQ(lists.size(), 1);
    EXPECT_EQ(responder.queries().size(), asked);
    EXPECT_EQ(clock->pendingTimers(), 0);
    EXPECT_EQ(finished, 1);
    browser->stop();
    EXPECT_EQ(finished, 1) << "stopping twice reports once";
}

// A burst of answers (a busy network, or a flood) is taken in one go: one
// rebuild of the list per turn of the event loop, not one per answer, and the
// list ends right.
TEST_F(MdnsBrowserTest, ABurstOfAnswersMakesFewReportsAndTheRightList) {
    start();
    clock->advance(120ms);
    ASSERT_TRUE(test::processUntil([&] { return !responder.queries().isEmpty(); }));

    constexpr int batches = 10;
    constexpr int perBatch = 50;
    constexpr int newPerBatch = 10;
    // With k from 0 to 99 the address ends in 1 to 100, which fits one octet. The number in the
    // name is padded to three digits so that sorting by name gives numeric order; unpadded, 10
    // would come before 2.
    auto receiver = [](int k) {
        AnnouncedCastDevice r;
        r.instance = QStringLiteral("Recepteur-%1").arg(k);
        r.host = QStringLiteral("hote-%1").arg(k);
        r.address = QHostAddress(QStringLiteral("10.0.0.%1").arg(k + 1));
        r.txt = {"id=r" + QByteArray::number(k),
                 "fn=Appareil " + QByteArray::number(k).rightJustified(3, '0')};
        return r;
    };
    // Puts everything about a receiver in one datagram, so the browser can list it without asking
    // for a missing address.
    auto announcement = [](const AnnouncedCastDevice& r) {
        test::DnsPacketWriter packet;
        packet.ptr(QStringLiteral("_googlecast._tcp.local"), r.instanceName());
        packet.additional();
        packet.srv(r.instanceName(), r.hostName(), r.port);
        packet.txt(r.instanceName(), r.txt);
        packet.a(r.hostName(), r.address);
        return packet.packet();
    };
    // 500 answers in batches that the socket's buffer holds: each batch
    // announces ten new receivers, the ten repeated forty times in between,
    // the batch's last answer being its last new receiver.
    for (int batch = 0; batch < batches; ++batch) {
        const int first = batch * newPerBatch;
        QList<int> order;
        for (int i = 0; i < newPerBatch - 1; ++i) {
            order.append(first + i);
        }
        // Nine new receivers, forty repeats cycling through those nine, then the tenth make 50. In
        // the second batch first is 10: the order is 10 to 18, then repeats of these, and 19 at
        // the end.
        for (int i = 0; order.size() < perBatch - 1; ++i) {
            order.append(first + i % (newPerBatch - 1));
        }
        order.append(first + newPerBatch - 1);
        for (int k : order) {
            responder.sendRaw(announcement(receiver(k)));
        }
        // Reaching this count means that the batch's last datagram was read, so the next batch
        // starts with an emptied socket buffer. After the second batch the count is 20.
        ASSERT_TRUE(
            test::processUntil([&] { return browser->devices().size() == first + newPerBatch; }));
    }
    drain();

    QStringList expected;
    for (int k = 0; k < batches * newPerBatch; ++k) {
        expected.append(QStringLiteral("r%1 Appareil %2 10.0.0.%3:8009")
                            .arg(k)
                            .arg(k, 3, 10, QLatin1Char('0'))
                            .arg(k + 1));
    }
    EXPECT_EQ(summary(browser->devices()), expected);
    EXPECT_EQ(lists.last(), browser->devices());
    // A report per batch, or a few when a batch is read in several turns;
    // one per answer would make a hundred.
    EXPECT_GE(lists.size(), batches);
    EXPECT_LE(lists.size(), 3 * batches);
}

TEST_F(MdnsBrowserTest, IgnoresHostileAndStrayPackets) {
    responder.setReceivers({salon()});
    start();
    ASSERT_TRUE(firstList());

    // Garbage from the responder's port.
    std::mt19937 generator(5353);
    for (int i = 0; i < 200; ++i) {
        QByteArray junk(static_cast<qsizetype>(generator() % 200), '\0');
        for (char& c : junk) {
            c = static_cast<char>(generator());
        }
        if (junk.size() > 3) {
            // The third byte of a DNS header holds the response flag, so this marks the junk as an
            // answer and random bytes reach the parsing behind that check. The size test keeps the
            // index in range.
            junk[2] = static_cast<char>(0x84);
        }
        responder.sendRaw(junk);
    }
    // A well-formed goodbye from another port than the mDNS one.
    QUdpSocket stray;
    ASSERT_TRUE(stray.bind(QHostAddress::LocalHost, 0));
    test::DnsPacketWriter goodbye;
    // The last argument is a time to live of 0, which is what makes the record a goodbye.
    goodbye.ptr(QStringLiteral("_googlecast._tcp.local"), salon().instanceName(), 0);
    // Sent to the port the browser asked from, so the packet does reach its socket and only the
    // sender's port can be the reason to ignore it.
    stray.writeDatagram(goodbye.packet(), QHostAddress::LocalHost,
                        responder.queries()[0].senderPort);
    drain();
    // An accepted goodbye would take effect after 1 s, so 2 s are enough to see it as a second
    // list.
    clock->advance(2s);
    drain();
    EXPECT_EQ(lists.size(), 1);
    EXPECT_EQ(summary(browser->devices()), QStringList{"4f3c Salon 192.168.1.20:8009"});
}

TEST_F(MdnsBrowserTest, FailsWhenNoInterfaceCanBeUsed) {
    // Two ways to have nothing usable: no interface at all, and a single invalid one.
    for (const QList<QNetworkInterface>& interfaces :
         {QList<QNetworkInterface>{}, QList<QNetworkInterface>{QNetworkInterface()}}) {
        // The second round would otherwise find the first round's message and fail the check that
        // nothing is reported yet.
        failures.clear();
        MdnsCastBrowser::Options o = options();
        o.interfaces = interfaces;
        start(o);
        EXPECT_TRUE(failures.isEmpty()) << "reported once the caller could connect";
        ASSERT_TRUE(test::processUntil([&] { return !failures.isEmpty(); }));
        EXPECT_EQ(failures, QStringList{MdnsCastBrowser::noInterfaceMessage()});
        EXPECT_FALSE(browser->isRunning());
        EXPECT_EQ(clock->pendingTimers(), 0);
    }
    // A failure takes the place of the finished signal; the two do not come together.
    EXPECT_EQ(finished, 0);
}

TEST_F(MdnsBrowserTest, RestartingBeginsAFreshList) {
    responder.setReceivers({salon()});
    start();
    ASSERT_TRUE(firstList());
    // Keeps the first discovery alive with its connections after the member is reassigned, so a
    // late report on it would still land in lists and be noticed.
    std::shared_ptr<CastDiscovery> first = discovery;
    int firstFinished = finished;

    discovery = browser->start();
    EXPECT_EQ(finished, firstFinished + 1) << "the running discovery ends first";
    EXPECT_TRUE(browser->devices().isEmpty());
    QList<QList<CastDevice>> second;
    QObject::connect(discovery.get(), &CastDiscovery::devicesChanged,
                     [&](const QList<CastDevice>& devices) { second.append(devices); });
    // The restart draws a new first delay, so the same 120 ms are needed again.
    clock->advance(120ms);
    ASSERT_TRUE(test::processUntil([&] { return !second.isEmpty(); }));
    EXPECT_EQ(summary(second[0]), QStringList{"4f3c Salon 192.168.1.20:8009"});
    EXPECT_EQ(lists.size(), 1) << "nothing more reaches the first discovery";
    // Destroys the browser while the local list that the last connection writes to still exists.
    browser.reset();
}

// Looks at the machine's real interfaces, so it needs no fixture, and it passes without checking
// anything when none is suitable. As loopback is excluded here, the fixture has to name it
// explicitly in its options.
TEST(MdnsBrowserInterfaces, SuitableInterfacesCanMulticastAndAreNotLoopback) {
    for (const QNetworkInterface& iface : MdnsCastBrowser::suitableInterfaces()) {
        EXPECT_TRUE(iface.flags().testFlag(QNetworkInterface::CanMulticast))
            << iface.name().toStdString();
        EXPECT_TRUE(iface.flags().testFlag(QNetworkInterface::IsUp)) << iface.name().toStdString();
        EXPECT_TRUE(iface.flags().testFlag(QNetworkInterface::IsRunning))
            << iface.name().toStdString();
        EXPECT_FALSE(iface.flags().testFlag(QNetworkInterface::IsLoopBack))
            << iface.name().toStdString();
    }
}

}  // namespace
}  // namespace vorelune
