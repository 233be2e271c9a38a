// How much the tolerant track reader adds on top of JSON parsing, on a
// catalogue answer of 10,000 tracks in the envelope the server sends; and how
// long the client's parser takes over an object of 130,000 members (about
// 1 MB), which must stay linear in its size.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QByteArray>
#include <QList>
#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/http/json_body.h"
#include "core/models/json_read.h"
#include "core/models/track.h"

namespace {

using vorelune::Json;
using vorelune::Track;

// Ids run from trk_100000 to trk_109999, so they all have the same width.
constexpr int kTrackCount = 10000;

// Three generations of server spelling, mixed as a server mid-migration sends
// them, with the extra members a real answer carries.
std::string makeCatalogue() {
    // A fixed seed gives the same draws in every run, so timings of separate runs compare like
    // with like. Each track takes seven draws whichever spelling it gets; one more or one fewer
    // changes the content of every later track.
    std::mt19937 engine(7);
    const char* const words[] = {"Nuit",  "Lumière", "Océan", "Été",     "Rivière", "Ciel",
                                 "Ombre", "東京",    "Danse", "Mémoire", "Étoile",  "Vent"};
    const char* const artists[] = {"Léa Moreau", "Ørjan Nilsen", "Les Éphémères", "Sōta",
                                   "Camille & the Loops"};
    auto word = [&] { return std::string(words[engine() % std::size(words)]); };

    Json tracks = Json::array();
    for (int i = 0; i < kTrackCount; ++i) {
        const std::string id = "trk_" + std::to_string(100000 + i);
        // Twelve tracks in a row share an album: 0 to 11 get alb_1000, 12 starts alb_1001, and the
        // last track, 9999, falls in alb_1833.
        const std::string album = "alb_" + std::to_string(1000 + i / 12);
        const std::string title = word() + " " + word() + (i % 7 == 0 ? " (Remix)" : "");
        const std::string artist = artists[engine() % std::size(artists)];
        const std::string albumTitle = word() + " " + word();
        // From 90,000 to 389,999 ms, that is 1.5 to just under 6.5 minutes.
        const qint64 durationMs = 90000 + static_cast<qint64>(engine() % 300000);
        Json track = Json::object();
        // The spellings take turns, so the reader meets a different one at each entry: 3,334
        // tracks of the first kind and 3,333 of each of the others.
        switch (i % 3) {
            case 0:
                track["id"] = id;
                track["title"] = title;
                track["artist"] = artist;
                track["album_title"] = albumTitle;
                track["album_id"] = album;
                track["cover_file"] = album + ".jpg";
                track["cover_url"] = "/api/vorelune/apps/v2/covers/" + album + ".jpg";
                track["stream_url"] = "/api/vorelune/apps/v2/stream/" + id;
                track["duration_ms"] = durationMs;
                track["is_favorite"] = engine() % 5 == 0;
                track["track_number"] = i % 12 + 1;
                track["year"] = 1990 + i % 35;
                break;
            case 1:
                track["id"] = id;
                track["title"] = title;
                track["artist"] = artist;
                track["album"] = albumTitle;
                track["albumId"] = album;
                track["coverFile"] = album + ".jpg";
                track["coverUrl"] = "/api/vorelune/apps/v2/covers/" + album + ".jpg";
                track["streamUrl"] = "/api/vorelune/apps/v2/stream/" + id;
                track["durationMs"] = durationMs;
                // The flag travels as a string here, as a boolean in the case above and as 1 or 0
                // in the one below, so the reader has to convert as well as look up names.
                track["isFavorite"] = engine() % 5 == 0 ? "true" : "false";
                track["trackNumber"] = i % 12 + 1;
                track["genre"] = "Électro";
                break;
            default:
                track["track_id"] = id;
                track["name"] = title;
                track["author"] = artist;
                track["album_name"] = albumTitle;
                // The cover is a nested object here, not a flat file name.
                track["cover"] = {{"file", album + ".jpg"}, {"width", 600}, {"height", 600}};
                track["stream"] = "/api/vorelune/apps/v2/stream/" + id;
                // This spelling counts in fractional seconds, the other two in whole milliseconds:
                // 90,500 ms is sent as 90.5.
                track["duration"] = static_cast<double>(durationMs) / 1000.0;
                track["favorite"] = engine() % 5 == 0 ? 1 : 0;
                track["bitrate"] = 320;
                break;
        }
        tracks.push_back(std::move(track));
    }
    return Json{{"ok", true}, {"data", std::move(tracks)}}.dump();
}

// Built on the first call and kept for the life of the process, so the references handed out stay
// valid. The first call comes from main, before any benchmark is timed.
const std::string& catalogue() {
    static const std::string bytes = makeCatalogue();
    return bytes;
}

void BM_ParseOnly(benchmark::State& state) {
    const std::string& bytes = catalogue();
    for (auto _ : state) {
        // The document is also destroyed inside the timed loop. BM_ParseAndRead pays the same
        // cost, so it weighs on both sides of the ratio.
        Json document = Json::parse(bytes);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

void BM_ParseAndRead(benchmark::State& state) {
    const std::string& bytes = catalogue();
    for (auto _ : state) {
        const Json document = Json::parse(bytes);
        // A const document cannot gain a missing member on lookup, so this relies on makeCatalogue
        // having written "data".
        const Json& data = document["data"];
        QList<Track> tracks;
        // Reserved up front so that regrowing the list is not counted as reading time.
        tracks.reserve(static_cast<qsizetype>(data.size()));
        for (const Json& entry : data) {
            tracks.append(Track::fromJson(entry));
        }
        benchmark::DoNotOptimize(tracks);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ParseAndRead)->Unit(benchmark::kMillisecond);

// The readers alone, on an already parsed answer: where their time goes.
void BM_ReadOnly(benchmark::State& state) {
    // Parsed once outside the timed loop; data refers into this document, which must therefore
    // outlive the loop.
    const Json document = Json::parse(catalogue());
    const Json& data = document["data"];
    for (auto _ : state) {
        QList<Track> tracks;
        tracks.reserve(static_cast<qsizetype>(data.size()));
        for (const Json& entry : data) {
            tracks.append(Track::fromJson(entry));
        }
        benchmark::DoNotOptimize(tracks);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_ReadOnly)->Unit(benchmark::kMillisecond);

// One object with many members, as a broken or hostile server could answer:
// {"0000":0,"0001":1,...}, short distinct keys in base 36.
constexpr int kMemberCount = 130000;

// Writes the least significant digit first: 1 becomes "1000" and 36 becomes "0100". Four places
// hold 1,679,616 values, more than kMemberCount, so no key repeats. The text comes to 1,170,001
// bytes.
QByteArray makeWideObject() {
    const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string text = "{";
    for (int i = 0; i < kMemberCount; ++i) {
        if (i > 0) {
            text += ',';
        }
        text += '"';
        for (int n = i, place = 0; place < 4; ++place, n /= 36) {
            text += digits[n % 36];
        }
        text += "\":";
        text += std::to_string(i % 10);
    }
    text += '}';
    return QByteArray::fromStdString(text);
}

// Through the HTTP client's own parser of answers.
void BM_WideObject(benchmark::State& state) {
    // Static because the library may call this function several times while it settles on an
    // iteration count.
    static const QByteArray bytes = makeWideObject();
    for (auto _ : state) {
        auto document = vorelune::parseJsonBody(bytes);
        // With distinct keys, a smaller count can only mean that members were lost, and the time
        // of a partial parse would say nothing about the whole object.
        if (!document || document->size() != kMemberCount) {
            state.SkipWithError("the object did not parse whole");
            return;
        }
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_WideObject)->Unit(benchmark::kMillisecond);

// Keeps the CPU time of every repetition so that main can print the ratio of
// the medians. CPU time, because other processes share this machine and wall
// time then counts their work too.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal, so logs and pipes stay readable.
    RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) != 0 ? OO_ColorTabular : OO_Tabular) {}

    // With repetitions the library also reports aggregates such as the mean; only iteration runs
    // are kept, or those would count as extra samples. The name used as key leaves out any
    // repetition suffix, so all repetitions of a benchmark gather in one list.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration) {
                times_[run.run_name.function_name].push_back(run.GetAdjustedCPUTime());
            }
        }
    }

    // Returns 0 for a benchmark that did not run. An even count gives the upper of the middle two:
    // the third of four.
    double median(const std::string& name) const {
        const auto found = times_.find(name);
        if (found == times_.end() || found->second.empty()) {
            return 0;
        }
        std::vector<double> sorted = found->second;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }

private:
    std::map<std::string, std::vector<double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::printf("catalogue: %d tracks, %.2f MB\n", kTrackCount,
                static_cast<double>(catalogue().size()) / 1e6);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double parse = reporter.median("BM_ParseOnly");
    const double read = reporter.median("BM_ParseAndRead");
    // A command-line filter may leave one of the two out, and then there is no ratio to print. A
    // ratio of 1.250 would mean that reading adds a quarter to the parsing time.
    if (parse > 0 && read > 0) {
        std::printf("parse + read / parse alone (median CPU time): %.3f\n", read / parse);
    }
    benchmark::Shutdown();
    return 0;
}
