#include "platform/mpv_audio_engine.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <memory>

#include "support/async.h"
#include "support/generated_audio.h"
#include "support/loopback_server.h"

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
    engine->setNext(track("/b.wav", 1000ms, bearer));
    engine->play();
    ASSERT_TRUE(waitForState(EngineState::ready));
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
        // A stream cut short ends early instead of failing: mpv plays what it got.
        bool endsEarly = false;
    };
    const QList<Case> cases = {
        {"not found",
         [](LoopbackServer& s, const QString& p) { s.on("GET", p, Reply::empty(404)); }},
        {"not audio",
         [](LoopbackServer& s, const QString& p) {
             s.on("GET", p, Reply::text("<html><body>Bonjour</body></html>", 200, "text/html"));
         }},
        {"never answers",
         [](LoopbackServer& s, const QString& p) { s.on("GET", p, Reply::hang()); }},
        {"drops mid-way",
         [&wav](LoopbackServer& s, const QString& p) {
             // A third of the file, then every retry is refused.
             s.onSequence("GET", p,
                          {Reply::text(wav, 200, "audio/wav").dropMidBody(wav.size() / 3),
                           Reply::dropBeforeAnswer()});
         },
         true},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("/broken-%1.wav").arg(index++);
        c.serve(server, path);
        recorder.failures.clear();
        engine->load({QUrl(server.url(path)), {}});
        engine->play();
        if (c.endsEarly) {
            ASSERT_TRUE(processUntil(
                [&] {
                    return engine->state() == EngineState::ended || !recorder.failures.isEmpty();
                },
                15s));
            std::cout << "[ measure  ] " << c.name << ": "
                      << (recorder.failures.isEmpty() ? "ended at " : "failed at ")
                      << engine->position().count() << " ms\n";
        } else {
            ASSERT_TRUE(processUntil([&] { return !recorder.failures.isEmpty(); }, 15s));
            EXPECT_EQ(engine->state(), EngineState::idle);
            const QString message = recorder.failures.first();
            EXPECT_TRUE(message.startsWith(QStringLiteral("Lecture impossible : ")))
                << message.toStdString();
            EXPECT_FALSE(message.contains(server.baseUrl())) << message.toStdString();
        }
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
    // Wake-ups queued before the end must not reach the dead engine.
    processUntil([] { return false; }, 200ms);
    EXPECT_EQ(server.requestCount("GET", "/never.wav"), 0);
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
