#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <cmath>
#include <iostream>
#include <memory>

#include "platform/mpv_audio_engine.h"
#include "support/async.h"
#include "support/generated_audio.h"
#include "support/loopback_server.h"

namespace vorelune {
namespace {

using namespace std::chrono_literals;
using test::processUntil;
using Ms = std::chrono::milliseconds;

// The samples of a WAV file as mpv's pcm output writes it (16-bit integers or
// 32-bit floats), first channel only, scaled to -1..1. The data runs to the
// end of the file: its header sizes are only right once the output closed.
struct Pcm {
    int rate = 0;
    QList<double> samples;
};

std::optional<Pcm> readWav(const QByteArray& file) {
    if (file.size() < 12 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE") {
        return std::nullopt;
    }
    Pcm pcm;
    int format = 0;
    int channels = 0;
    int bits = 0;
    qsizetype at = 12;
    while (at + 8 <= file.size()) {
        const QByteArray id = file.mid(at, 4);
        const auto size = qFromLittleEndian<quint32>(file.constData() + at + 4);
        const char* body = file.constData() + at + 8;
        if (id == "fmt ") {
            format = qFromLittleEndian<quint16>(body);
            channels = qFromLittleEndian<quint16>(body + 2);
            pcm.rate = static_cast<int>(qFromLittleEndian<quint32>(body + 4));
            bits = qFromLittleEndian<quint16>(body + 14);
            if (format == 0xFFFE) {  // WAVE_FORMAT_EXTENSIBLE: the sub-format's tag
                format = qFromLittleEndian<quint16>(body + 24);
            }
        } else if (id == "data") {
            const int frame = channels * bits / 8;
            if (frame <= 0) {
                return std::nullopt;
            }
            for (qsizetype i = at + 8; i + frame <= file.size(); i += frame) {
                const char* sample = file.constData() + i;
                if (format == 1 && bits == 16) {
                    pcm.samples.append(qFromLittleEndian<qint16>(sample) / 32768.0);
                } else if (format == 3 && bits == 32) {
                    pcm.samples.append(qFromLittleEndian<float>(sample));
                } else {
                    return std::nullopt;
                }
            }
            return pcm;
        }
        at += 8 + size + (size & 1);
    }
    return std::nullopt;
}

// Two tones queued back to back through mpv's pcm output: the written audio
// holds both whole, with no silence where they meet, even when the second
// one's server is slow to answer (its first bytes are fetched ahead).
class GaplessJoinTest : public ::testing::TestWithParam<Ms> {};

INSTANTIATE_TEST_SUITE_P(SecondServerDelay, GaplessJoinTest, ::testing::Values(Ms{0}, Ms{500}),
                         [](const auto& info) {
                             return "answersAfter" + std::to_string(info.param.count()) + "ms";
                         });

TEST_P(GaplessJoinTest, TwoTonesFollowWithoutSilenceAtTheJoin) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString output = dir.filePath(QStringLiteral("out.wav"));
    test::LoopbackServer server;
    constexpr Ms kLength{800};
    const Ms delay = GetParam();
    server.onRequest("GET", "/low.wav", test::audioFile(test::sineWav(kLength, 8000, 440)));
    server.onRequest("GET", "/high.wav",
                     [serve = test::audioFile(test::sineWav(kLength, 8000, 660)),
                      delay](const test::RecordedRequest& request) {
                         test::Reply reply = serve(request);
                         reply.delayHeaders(delay);
                         return reply;
                     });
    {
        auto engine = std::make_unique<MpvAudioEngine>(
            MpvOptions{.audioOutput = QStringLiteral("pcm"),
                       .networkTimeout = 2s,
                       .extraOptions = {{"ao-pcm-file", output.toUtf8()},
                                        {"ao-pcm-waveheader", "yes"},
                                        {"audio-format", "s16"},
                                        {"audio-channels", "mono"}}});
        int advanced = 0;
        QStringList failures;
        QObject::connect(engine.get(), &AudioEngine::advancedToNext, [&] { ++advanced; });
        QObject::connect(engine.get(), &AudioEngine::failed,
                         [&](const QString& message) { failures.append(message); });
        engine->load({QUrl(server.url("/low.wav")), {}});
        engine->setNext(EngineSource{QUrl(server.url("/high.wav")), {}});
        engine->play();
        ASSERT_TRUE(processUntil([&] { return engine->state() == EngineState::ended; }, 20s));
        EXPECT_EQ(advanced, 1);
        EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
        // The second tone was asked for once, ahead of the join.
        EXPECT_EQ(server.requestCount("GET", "/high.wav"), 1);
    }  // The output is closed (and its header written) with the engine.

    QFile file(output);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::optional<Pcm> pcm = readWav(file.readAll());
    ASSERT_TRUE(pcm && pcm->rate > 0) << "not a WAV file mpv's output could write";

    // The audible stretch: from the first sample above the threshold to the last.
    constexpr double kQuiet = 0.05;  // the tones' peak is 12000 / 32768
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < pcm->samples.size(); ++i) {
        if (std::abs(pcm->samples[i]) >= kQuiet) {
            first = first < 0 ? i : first;
            last = i;
        }
    }
    ASSERT_GE(first, 0) << "the output is silent";
    // The longest quiet run inside it: a sine has one or two quiet samples at
    // each zero crossing; a gap is many.
    qsizetype longest = 0;
    qsizetype run = 0;
    for (qsizetype i = first; i <= last; ++i) {
        run = std::abs(pcm->samples[i]) < kQuiet ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    const double msPerSample = 1000.0 / pcm->rate;
    const double audible = double(last - first + 1) * msPerSample;
    std::cout << "[ measure  ] longest quiet run: " << double(longest) * msPerSample
              << " ms; audible length " << audible << " ms of " << 2 * kLength.count() << " ms\n";
    EXPECT_LE(double(longest) * msPerSample, 1.0);
    EXPECT_NEAR(audible, 2.0 * double(kLength.count()), 5.0);
}

}  // namespace
}  // namespace vorelune
