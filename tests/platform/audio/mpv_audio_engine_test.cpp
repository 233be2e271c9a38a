#include "platform/mpv_audio_engine.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSslConfiguration>
#include <memory>

#include "support/async.h"
#include "support/generated_audio.h"
#include "support/loopback_server.h"
#include "support/tls_loopback_server.h"

namespace vorelune {
namespace {

using namespace std::chrono_literals;
using test::LoopbackServer;
using test::processUntil;
using test::Reply;
using Ms = std::chrono::milliseconds;

// What the engine told us, in order.
struct Recorder {
    QStringList failures;
    int advanced = 0;
    // (milliseconds since start, position, advances so far) per positionChanged.
    struct Sample {
        qint64 at;
        Ms position;
        int advanced;
    };
    QList<Sample> samples;
    QElapsedTimer clock;

    explicit Recorder(AudioEngine& engine) {
        clock.start();
        QObject::connect(&engine, &AudioEngine::failed,
                         [this](const QString& message) { failures.append(message); });
        QObject::connect(&engine, &AudioEngine::advancedToNext, [this] { ++advanced; });
        QObject::connect(&engine, &AudioEngine::positionChanged, [this, &engine] {
            samples.append({clock.elapsed(), engine.position(), advanced});
        });
    }
};

class MpvAudioEngineTest : public ::testing::Test {
protected:
    LoopbackServer server;
    std::unique_ptr<MpvAudioEngine> engine = std::make_unique<MpvAudioEngine>(
        MpvOptions{.audioOutput = QStringLiteral("null"), .networkTimeout = 2s});
    Recorder recorder{*engine};

    EngineSource track(const QString& path, Ms length, MediaHeadersSource headers = {}) {
        server.onRequest("GET", path, test::audioFile(test::sineWav(length)));
        return {QUrl(server.url(path)), std::move(headers)};
    }

    bool waitForState(EngineState state, Ms timeout = 10s) {
        return processUntil([&] { return engine->state() == state; }, timeout);
    }

    // Plays a good stream: the engine is usable.
    void expectPlays(const QString& path) {
        engine->load(track(path, 1500ms));
        engine->play();
        ASSERT_TRUE(waitForState(EngineState::ready));
        const Ms from = engine->position();
        EXPECT_TRUE(processUntil([&] { return engine->position() >= from + 200ms; }, 5s));
    }
};

TEST_F(MpvAudioEngineTest, HeadersAreComputedWhenEachStreamIsOpened) {
    auto token = std::make_shared<QByteArray>("first");
    const MediaHeadersSource bearer = [token] {
        return MediaHeaders{{"Authorization", "Bearer " + *token}, {"X-Client", "vorelune, test"}};
    };
    engine->load(track("/a.wav", 1000ms, bearer));
    engine->play();
    ASSERT_TRUE(processUntil([&] { return server.requestCount("GET", "/a.wav") > 0; }));
    engine->setNext(track("/b.wav", 1000ms, bearer));
    // Renewed after the queue was set: the next stream must carry the new one.
    *token = "second";
    ASSERT_TRUE(processUntil([&] { return recorder.advanced == 1; }));
    ASSERT_TRUE(waitForState(EngineState::ended));

    const auto first = server.requests("GET", "/a.wav");
    const auto second = server.requests("GET", "/b.wav");
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    EXPECT_EQ(first.first().header("Authorization"), "Bearer first");
    // A comma inside a value stays one header.
    EXPECT_EQ(first.first().header("X-Client"), "vorelune, test");
    for (const auto& request : second) {
        EXPECT_EQ(request.header("Authorization"), "Bearer second");
    }

    // No headers function: no credentials at all, even after a stream that had them.
    engine->load(track("/plain.wav", 500ms));
    ASSERT_TRUE(waitForState(EngineState::ready));
    const auto plain = server.requests("GET", "/plain.wav");
    ASSERT_FALSE(plain.isEmpty());
    EXPECT_FALSE(plain.first().headers.contains("Authorization"));
    EXPECT_TRUE(recorder.failures.isEmpty()) << recorder.failures.join('\n').toStdString();
}

TEST_F(MpvAudioEngineTest, PositionFollowsPlayPauseAndSeek) {
    engine->load(track("/long.wav", 3000ms), 300ms);
    EXPECT_EQ(engine->state(), EngineState::loading);
    ASSERT_TRUE(waitForState(EngineState::ready));
    // mpv may report the duration in an event after the one that makes the
    // stream ready; the player takes it whenever it comes.
    EXPECT_TRUE(processUntil([&] { return engine->duration() == Ms{3000}; }, 2s));
    EXPECT_FALSE(engine->playing());
    EXPECT_NEAR(engine->position().count(), 300, 30);
    EXPECT_TRUE(processUntil([&] { return engine->bufferedPosition() == 3000ms; }, 5s));

    engine->play();
    EXPECT_TRUE(engine->playing());
    ASSERT_TRUE(processUntil([&] { return engine->position() >= 900ms; }));
    // The player relies on a position at least every 200 ms while playing.
    const auto playing = recorder.samples;
    for (qsizetype i = 1; i < playing.size(); ++i) {
        if (playing[i - 1].position >= 400ms) {
            EXPECT_LE(playing[i].at - playing[i - 1].at, 200 + 50)
                << "at " << playing[i].position.count() << " ms";
        }
    }

    engine->pause();
    // Let the pause reach mpv, then the position must stay.
    processUntil([] { return false; }, 300ms);
    const Ms paused = engine->position();
    EXPECT_FALSE(processUntil([&] { return engine->position() != paused; }, 400ms));

    engine->seek(2000ms);
    EXPECT_EQ(engine->position(), 2000ms);
    engine->play();
    ASSERT_TRUE(processUntil([&] { return engine->position() >= 2200ms; }));
    EXPECT_LT(engine->position(), 2900ms);
    ASSERT_TRUE(waitForState(EngineState::ended));
    // The last position read falls up to a poll short of the end; the end
    // itself is reported at the duration.
    EXPECT_EQ(engine->position(), engine->duration().value_or(Ms{0}));
    EXPECT_TRUE(recorder.failures.isEmpty()) << recorder.failures.join('\n').toStdString();
}

TEST_F(MpvAudioEngineTest, NextStreamFollowsWithoutReload) {
    engine->load(track("/one.wav", 1500ms));
    engine->setNext(track("/two.wav", 1500ms));
    engine->play();
    ASSERT_TRUE(processUntil([&] { return recorder.advanced == 1; }));
    EXPECT_EQ(engine->position(), 0ms);
    ASSERT_TRUE(waitForState(EngineState::ended));
    EXPECT_EQ(recorder.advanced, 1);
    EXPECT_EQ(engine->duration(), Ms{1500});
    EXPECT_TRUE(recorder.failures.isEmpty()) << recorder.failures.join('\n').toStdString();

    // The join itself is checked on decoded audio by the gapless join test, and
    // the hand-over's wall time on the real-time output is measured by
    // bench/handover_gap_bench.
    // The positions of the second stream never jump back to the first's.
    for (const auto& sample : recorder.samples) {
        if (sample.advanced == 1) {
            EXPECT_LE(sample.position, 1500ms);
        }
    }
}

TEST_F(MpvAudioEngineTest, BrokenStreamsFailAndTheEngineStaysUsable) {
    const QByteArray wav = test::sineWav(2000ms);
    struct Case {
        const char* name;
        std::function<void(LoopbackServer&, const QString&)> serve;
        // What the failure says, after "Lecture impossible : ".
        QString says;
    };
    const QString notOpened = QStringLiteral("le flux n'a pas pu être ouvert");
    const QString notRead = QStringLiteral("le flux n'a pas pu être lu");
    const QList<Case> cases = {
        {"not found",
         [](LoopbackServer& s, const QString& p) { s.on("GET", p, Reply::empty(404)); },
         notOpened + QStringLiteral(" (HTTP 404)")},
        {"server error",
         [](LoopbackServer& s, const QString& p) { s.on("GET", p, Reply::empty(503)); },
         notOpened + QStringLiteral(" (HTTP 503)")},
        {"unreachable",
         [](LoopbackServer& s, const QString& p) { s.on("GET", p, Reply::dropBeforeAnswer()); },
         notOpened},
        {"not audio",
         [](LoopbackServer& s, const QString& p) {
             s.on("GET", p, Reply::text("<html><body>Bonjour</body></html>", 200, "text/html"));
         },
         QStringLiteral("le format du flux n'est pas reconnu")},
        {"never answers",
         [](LoopbackServer& s, const QString& p) { s.on("GET", p, Reply::hang()); },
         notRead + QStringLiteral(" (le serveur ne répond plus)")},
        // mpv would play what it got and call it the end.
        {"cut short",
         [&wav](LoopbackServer& s, const QString& p) {
             s.on("GET", p, Reply::text(wav, 200, "audio/wav").dropMidBody(wav.size() / 3));
         },
         notRead + QStringLiteral(" (flux interrompu)")},
        {"stalls mid-way",
         [&wav](LoopbackServer& s, const QString& p) {
             s.on("GET", p, Reply::text(wav, 200, "audio/wav").stallMidBody(wav.size() / 3));
         },
         notRead + QStringLiteral(" (le serveur ne répond plus)")},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("/broken-%1.wav").arg(index++);
        c.serve(server, path);
        recorder.failures.clear();
        engine->load({QUrl(server.url(path)), {}});
        // Nothing may follow a failed stream, not even a queued one (mpv may
        // have fetched its first bytes ahead, but must not open it after).
        const QString next = QStringLiteral("/next-%1.wav").arg(index);
        engine->setNext(track(next, 500ms));
        engine->play();
        ASSERT_TRUE(processUntil([&] { return !recorder.failures.isEmpty(); }, 15s));
        EXPECT_EQ(engine->state(), EngineState::idle);
        EXPECT_NE(engine->state(), EngineState::ended);
        EXPECT_EQ(recorder.failures.size(), 1) << recorder.failures.join('\n').toStdString();
        const QString message = recorder.failures.first();
        EXPECT_TRUE(message.startsWith(QStringLiteral("Lecture impossible : ") + c.says))
            << message.toStdString();
        EXPECT_FALSE(message.contains(server.baseUrl())) << message.toStdString();
        const int ahead = server.requestCount("GET", next);
        test::processFor(300ms);
        EXPECT_EQ(server.requestCount("GET", next), ahead);
        EXPECT_EQ(recorder.advanced, 0);
        recorder.failures.clear();
        expectPlays(QStringLiteral("/after-%1.wav").arg(index));
        EXPECT_TRUE(recorder.failures.isEmpty()) << recorder.failures.join('\n').toStdString();
    }
}

TEST_F(MpvAudioEngineTest, DestroyedFromItsOwnSignalWhilePlaying) {
    engine->load(track("/gone.wav", 2000ms));
    engine->setNext(track("/never.wav", 1000ms));
    engine->play();
    bool destroyed = false;
    QObject::connect(engine.get(), &AudioEngine::positionChanged, [&] {
        if (!destroyed && engine->position() >= 300ms) {
            destroyed = true;
            engine.reset();
        }
    });
    ASSERT_TRUE(processUntil([&] { return destroyed; }));
    // Wake-ups and stream opens queued before the end must not reach the dead
    // engine, nor start a request.
    const int requests = server.requestCount();
    processUntil([] { return false; }, 300ms);
    EXPECT_EQ(server.requestCount(), requests);
}

MediaHeadersSource bearer(const QByteArray& token) {
    return [token] { return MediaHeaders{{"Authorization", "Bearer " + token}}; };
}

TEST_F(MpvAudioEngineTest, FarSeeksAskForARangeWithTheBearer) {
    // mpv's own cache is kept small, so that a far seek reaches the network.
    engine.reset();
    engine = std::make_unique<MpvAudioEngine>(MpvOptions{
        .audioOutput = QStringLiteral("null"),
        .networkTimeout = 5s,
        .extraOptions = {{"demuxer-max-bytes", "128KiB"}, {"demuxer-readahead-secs", "1"}}});
    Recorder events(*engine);
    // 120 s at 44.1 kHz: 10.6 MB, far more than the reader queues ahead.
    server.onRequest("GET", "/big.wav", test::audioFile(test::sineWav(120s, 44100)));
    engine->load({QUrl(server.url("/big.wav")), bearer("range-token")});
    engine->play();
    ASSERT_TRUE(processUntil([&] { return engine->position() >= 300ms; }));
    engine->seek(100s);
    ASSERT_TRUE(processUntil([&] { return engine->position() >= 100300ms; }, 10s));
    EXPECT_LT(engine->position(), 105s);

    const auto requests = server.requests("GET", "/big.wav");
    ASSERT_GE(requests.size(), 2);
    EXPECT_TRUE(requests.first().header("Range").isEmpty());
    qint64 farthest = 0;
    for (const auto& request : requests) {
        EXPECT_EQ(request.header("Authorization"), "Bearer range-token");
        const QByteArray range = request.header("Range");
        if (range.startsWith("bytes=")) {
            farthest = std::max(farthest, range.mid(6).split('-').front().toLongLong());
        }
    }
    // 100 s into a 44-byte header and 88200 bytes a second.
    EXPECT_NEAR(double(farthest), 44 + 100 * 88200.0, 88200.0);
    EXPECT_TRUE(events.failures.isEmpty()) << events.failures.join('\n').toStdString();
}

TEST_F(MpvAudioEngineTest, RedirectsKeepTheBearerOnlyOnItsOrigin) {
    LoopbackServer other;
    server.onRequest("GET", "/there.wav", test::audioFile(test::sineWav(600ms)));
    other.onRequest("GET", "/there.wav", test::audioFile(test::sineWav(600ms)));
    server.on("GET", "/same.wav", Reply::redirect(server.url("/there.wav")));
    server.on("GET", "/away.wav", Reply::redirect(other.url("/there.wav")));
    struct Case {
        const char* name;
        QString path;
        LoopbackServer* lands;
        bool keepsBearer;
    };
    for (const Case& c : {Case{"same origin", QStringLiteral("/same.wav"), &server, true},
                          Case{"another origin", QStringLiteral("/away.wav"), &other, false}}) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        other.clearRequests();
        engine->load({QUrl(server.url(c.path)), bearer("origin-token")});
        engine->play();
        ASSERT_TRUE(waitForState(EngineState::ended));
        ASSERT_EQ(server.requests("GET", c.path).size(), 1);
        EXPECT_EQ(server.requests("GET", c.path).first().header("Authorization"),
                  "Bearer origin-token");
        const auto landed = c.lands->requests("GET", "/there.wav");
        ASSERT_FALSE(landed.isEmpty());
        for (const auto& request : landed) {
            EXPECT_EQ(request.headers.contains("Authorization"), c.keepsBearer);
        }
    }
    EXPECT_TRUE(recorder.failures.isEmpty()) << recorder.failures.join('\n').toStdString();
}

// Over TLS the bearer goes only to a certificate the system trusts, and never
// follows a redirect to plain http.
TEST_F(MpvAudioEngineTest, TlsStreamsNeedATrustedCertificate) {
    const auto identity =
        test::makeTestIdentity(QStringLiteral("127.0.0.1"), QStringLiteral("IP:127.0.0.1"));
    ASSERT_TRUE(identity) << "openssl could not make a certificate";
    const QByteArray wav = test::sineWav(600ms);
    server.onRequest("GET", "/plain.wav", test::audioFile(wav));
    const QByteArray plainUrl = server.url("/plain.wav").toUtf8();
    const auto answer = [&](const QByteArray& head) -> QByteArray {
        if (head.startsWith("GET /downgrade.wav")) {
            return "HTTP/1.1 302 Found\r\nLocation: " + plainUrl +
                   "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        }
        return "HTTP/1.1 200 OK\r\nContent-Type: audio/wav\r\nContent-Length: " +
               QByteArray::number(wav.size()) + "\r\nConnection: close\r\n\r\n" + wav;
    };
    test::TlsLoopbackServer tls(*identity, answer);
    engine->load({QUrl(tls.url(QStringLiteral("/secure.wav"))), bearer("tls-token")});
    engine->play();
    ASSERT_TRUE(processUntil([&] { return !recorder.failures.isEmpty(); }, 10s));
    EXPECT_EQ(recorder.failures.first(),
              QStringLiteral("Lecture impossible : le flux n'a pas pu être ouvert (certificat du "
                             "serveur non reconnu)."));
    EXPECT_GE(tls.connections(), 1);
    // Not a byte of the request (its token least of all) crossed the handshake.
    EXPECT_TRUE(tls.received().isEmpty()) << tls.received().toStdString();
    EXPECT_EQ(engine->state(), EngineState::idle);

    // Trusted, such a server gets the request and its token...
    const test::TrustedForScope trust(identity->certificate);
    // (another port: Qt keeps the refused connection's settings for its origin)
    test::TlsLoopbackServer trusted(*identity, answer);
    recorder.failures.clear();
    engine->load({QUrl(trusted.url(QStringLiteral("/secure.wav"))), bearer("tls-token")});
    engine->play();
    ASSERT_TRUE(waitForState(EngineState::ended));
    EXPECT_TRUE(trusted.received().contains("Authorization: Bearer tls-token"));

    // ... but a redirect to plain http does not.
    engine->load({QUrl(trusted.url(QStringLiteral("/downgrade.wav"))), bearer("tls-token")});
    engine->play();
    ASSERT_TRUE(waitForState(EngineState::ended));
    const auto plain = server.requests("GET", "/plain.wav");
    ASSERT_FALSE(plain.isEmpty());
    for (const auto& request : plain) {
        EXPECT_FALSE(request.headers.contains("Authorization"));
    }
    EXPECT_TRUE(recorder.failures.isEmpty()) << recorder.failures.join('\n').toStdString();
}

// Quick presses: every load replaces the one before while mpv is still
// opening it. The last one plays; none is left waiting in between.
TEST_F(MpvAudioEngineTest, ThirtyQuickLoadsLeaveTheLastPlaying) {
    constexpr int kLoads = 30;
    QElapsedTimer elapsed;
    elapsed.start();
    for (int i = 0; i < kLoads; ++i) {
        engine->load(track(QStringLiteral("/quick-%1.wav").arg(i), 3000ms, bearer("quick")));
        engine->play();
        test::processFor(20ms);
    }
    EXPECT_LT(elapsed.elapsed(), 1500);
    ASSERT_TRUE(waitForState(EngineState::ready));
    const Ms from = engine->position();
    EXPECT_TRUE(processUntil([&] { return engine->position() >= from + 500ms; }, 5s))
        << "stuck at " << engine->position().count() << " ms";
    EXPECT_GT(server.requestCount("GET", QStringLiteral("/quick-%1.wav").arg(kLoads - 1)), 0);
    EXPECT_TRUE(recorder.failures.isEmpty()) << recorder.failures.join('\n').toStdString();
    // And it still obeys.
    engine->stop();
    EXPECT_EQ(engine->state(), EngineState::idle);
    expectPlays(QStringLiteral("/after-quick.wav"));
}

// mpv may stop by itself (here: nothing left to play with idle off). The
// player hears of it, the drain does not spin, and a later load starts anew.
TEST(MpvAudioEngineShutdown, ReportedAndRecoverable) {
    LoopbackServer server;
    server.onRequest("GET", "/short.wav", test::audioFile(test::sineWav(300ms)));
    MpvAudioEngine engine(MpvOptions{.audioOutput = QStringLiteral("null"),
                                     .networkTimeout = 2s,
                                     .extraOptions = {{"idle", "once"}}});
    Recorder recorder(engine);
    engine.load({QUrl(server.url("/short.wav")), {}});
    engine.play();
    ASSERT_TRUE(processUntil([&] { return !recorder.failures.isEmpty(); }, 10s));
    EXPECT_EQ(recorder.failures.first(),
              QStringLiteral("Lecture impossible : le lecteur audio s'est arrêté."));
    EXPECT_EQ(engine.state(), EngineState::idle);
    EXPECT_FALSE(engine.playing());
    // The event loop still turns (a spinning drain would hold it).
    QElapsedTimer turn;
    turn.start();
    test::processFor(100ms);
    EXPECT_LT(turn.elapsed(), 1000);
    // A new mpv plays the next load (and stops again once it is over).
    recorder.failures.clear();
    engine.load({QUrl(server.url("/short.wav")), {}});
    engine.play();
    EXPECT_TRUE(processUntil(
        [&] { return engine.state() == EngineState::ended || !recorder.failures.isEmpty(); }, 10s));
    EXPECT_GE(server.requestCount("GET", "/short.wav"), 2);
}

TEST(MpvAudioEngineLibrary, MissingLibraryFailsClearly) {
    MpvAudioEngine engine(
        MpvOptions{.audioOutput = QStringLiteral("null"),
                   .libraryName = QStringLiteral("libvorelune-no-such-mpv.so.9")});
    Recorder recorder(engine);
    for (int attempt = 0; attempt < 2; ++attempt) {
        engine.load({QUrl(QStringLiteral("http://127.0.0.1:9/a.wav")), {}});
        ASSERT_TRUE(processUntil([&] { return recorder.failures.size() == attempt + 1; }, 2s));
        EXPECT_EQ(recorder.failures.last(), MpvAudioEngine::libraryMissingMessage());
        EXPECT_EQ(engine.state(), EngineState::idle);
    }
    // The other commands are harmless without mpv.
    engine.play();
    engine.seek(1s);
    engine.setNext(std::nullopt);
    engine.stop();
    EXPECT_EQ(MpvAudioEngine::libraryMissingMessage(),
              QStringLiteral("Lecture impossible : la bibliothèque libmpv est introuvable."));
}

}  // namespace
}  // namespace vorelune
