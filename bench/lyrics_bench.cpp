// What timed lyrics cost: parsing a long LRC text once per track, and finding
// the active line at every position update (every 16 ms while playing).
#include <benchmark/benchmark.h>

#include <QList>
#include <QString>
#include <chrono>
#include <random>

#include "core/models/lyrics.h"

namespace {

using std::chrono::milliseconds;
using vorelune::activeLyricIndex;
using vorelune::LyricLine;
using vorelune::parseLrc;

// Writes a synthetic LRC text and times what is done with it: cutting it into lines, parsing it,
// and finding the active line at each position update of a track. The text, and the parsed list
// where look-ups are measured, are made before the timed loop, so their cost stays out of the
// results. Parsing and look-up each have a plain baseline at a matching size. Results go through
// DoNotOptimize so that the compiler cannot drop the work.
constexpr milliseconds kTrack{4 * 60 * 1000};
constexpr milliseconds kCadence{16};

// `count` timed lines spread over a four-minute track, with the usual header
// tags, a few blank lines and the three fraction spellings seen in the wild.
QString makeLrc(int count) {
    // The fixed seed gives the same words on each run, so timings from different runs compare the
    // same text.
    std::mt19937 engine(3);
    const char* const words[] = {"nuit",  "lumière", "océan",   "été",    "rivière", "ciel",
                                 "ombre", "danse",   "mémoire", "étoile", "vent",    "toi"};
    QString text = QStringLiteral("[ti:Chanson]\n[ar:Léa Moreau]\n[al:Album]\n[offset:+0]\n\n");
    // `count` must be above zero because it divides. 2000 lines lie 120 ms apart, 60 lie 4000 ms
    // apart.
    const qint64 step = kTrack.count() / count;
    for (int i = 0; i < count; ++i) {
        const qint64 ms = i * step;
        const qint64 minutes = ms / 60000;
        const qint64 seconds = ms / 1000 % 60;
        QString stamp;
        // The spellings keep hundredths, milliseconds or tenths, and the division cuts off the
        // rest. With 2000 lines, i = 1 (120 ms) gives [0:00.120], i = 2 (240 ms) gives [00:00:2]
        // and i = 3 (360 ms) gives [00:00.36].
        switch (i % 3) {
            case 0:
                stamp = QStringLiteral("[%1:%2.%3]")
                            .arg(minutes, 2, 10, QLatin1Char('0'))
                            .arg(seconds, 2, 10, QLatin1Char('0'))
                            .arg(ms % 1000 / 10, 2, 10, QLatin1Char('0'));
                break;
            case 1:
                stamp = QStringLiteral("[%1:%2.%3]")
                            .arg(minutes)
                            .arg(seconds, 2, 10, QLatin1Char('0'))
                            .arg(ms % 1000, 3, 10, QLatin1Char('0'));
                break;
            default:
                stamp = QStringLiteral("[%1:%2:%3]")
                            .arg(minutes, 2, 10, QLatin1Char('0'))
                            .arg(seconds, 2, 10, QLatin1Char('0'))
                            .arg(ms % 1000 / 100);
        }
        QString line = stamp;
        const int wordCount = 3 + static_cast<int>(engine() % 6);
        for (int w = 0; w < wordCount; ++w) {
            line += QString::fromUtf8(words[engine() % std::size(words)]) + u' ';
        }
        text += line + (i % 50 == 49 ? QStringLiteral("\r\n\n") : QStringLiteral("\n"));
    }
    return text;
}

// Baseline: only cutting the text into trimmed lines, which any parser does.
void BM_SplitLinesOnly(benchmark::State& state) {
    const QString text = makeLrc(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        qsizetype kept = 0;
        for (QStringView piece : QStringView(text).split(u'\n')) {
            // Trimming also removes the \r and the trailing space, so blank lines count as empty.
            // The 2000-line text keeps 2004 pieces: its lines and four header tags.
            kept += piece.trimmed().isEmpty() ? 0 : 1;
        }
        benchmark::DoNotOptimize(kept);
    }
}
BENCHMARK(BM_SplitLinesOnly)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_ParseLrc(benchmark::State& state) {
    const QString text = makeLrc(static_cast<int>(state.range(0)));
    qsizetype lines = 0;
    for (auto _ : state) {
        const QList<LyricLine> parsed = parseLrc(text);
        lines = parsed.size();
        benchmark::DoNotOptimize(parsed.constData());
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_ParseLrc)->Arg(60)->Arg(2000)->Unit(benchmark::kMicrosecond);

// Every position update of a whole track at the 16 ms cadence (15,000 look-ups).
void BM_ActiveLineWholeTrack(benchmark::State& state) {
    const QList<LyricLine> lines = parseLrc(makeLrc(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        qsizetype sum = 0;
        for (milliseconds at{0}; at <= kTrack; at += kCadence) {
            sum += activeLyricIndex(lines, at);
        }
        benchmark::DoNotOptimize(sum);
    }
    // Both ends of the track are looked up, hence the + 1: 240000 / 16 + 1 = 15001. Rate and
    // invert together turn this into seconds per look-up.
    state.counters["per_update"] = benchmark::Counter(
        static_cast<double>(kTrack / kCadence + 1),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ActiveLineWholeTrack)->Arg(60)->Arg(2000)->Unit(benchmark::kMicrosecond);

// Baseline: walking from the first line at every update.
void BM_ActiveLineWholeTrackLinearWalk(benchmark::State& state) {
    const QList<LyricLine> lines = parseLrc(makeLrc(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        qsizetype sum = 0;
        for (milliseconds at{0}; at <= kTrack; at += kCadence) {
            qsizetype index = 0;
            // Stops at the first later line, so the list must be sorted by time. With lines at 0,
            // 4 and 8 s and a position of 10 s, index ends at 3 and the active line is 2.
            while (index < lines.size() && lines[index].time <= at) {
                ++index;
            }
            sum += index - 1;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["per_update"] = benchmark::Counter(
        static_cast<double>(kTrack / kCadence + 1),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ActiveLineWholeTrackLinearWalk)->Arg(60)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
