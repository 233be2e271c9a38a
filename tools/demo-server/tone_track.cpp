/*
 * Synthesises a WAV file from a seed and a duration without ever holding the audio in memory. The
 * constructor derives the tempo, key and note frequencies and writes the header; after that
 * nothing changes. A read copies header bytes, then computes each sample it needs from the
 * sample's index alone. Reads can therefore come in any order and overlap, and still give the same
 * bytes.
 */
#include "tone_track.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorelune::demo {

namespace {

// The SplitMix64 step, which spreads nearby inputs over all 64 bits. Without the addition, an
// input of 0 would come out as 0.
std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// WAV fields are little-endian, so the low byte goes first whatever the host's byte order.
void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

constexpr std::array<int, 6> kMajorPentatonic = {0, 2, 4, 7, 9, 12};
constexpr std::array<int, 6> kMinorPentatonic = {0, 3, 5, 7, 10, 12};
// Bass moves through a four-bar progression (in semitones from the root).
constexpr std::array<int, 4> kMajorBass = {0, 5, 7, 0};
constexpr std::array<int, 4> kMinorBass = {0, 8, 3, 7};

// Equal temperament: 12 steps double the frequency, so 220 Hz becomes 440 Hz.
double semitones(double hz, int steps) {
    return hz * std::pow(2.0, steps / 12.0);
}

}  // namespace

ToneTrack::ToneTrack(std::uint64_t seed, std::int64_t durationMs)
    : seed_(seed),
      sampleCount_(static_cast<std::uint64_t>(std::max<std::int64_t>(durationMs, 0)) * kSampleRate /
                   1000) {
    std::uint64_t h = mix(seed);
    // Gives 84 to 132 beats per minute. The tempo, the key and the root read the hash from
    // different bit positions, so that they vary separately.
    int bpm = 84 + static_cast<int>(h % 49);
    // A note lasts half a beat. At 120 bpm, 22050 * 60 / 120 / 2 gives 5512 samples, the fraction
    // being dropped.
    samplesPerNote_ = static_cast<std::uint64_t>(kSampleRate * 60 / bpm / 2);
    const bool minor = (h >> 8) % 2 == 1;
    const double rootHz = semitones(220.0, static_cast<int>((h >> 16) % 8));  // A3 to E4
    const auto& scale = minor ? kMinorPentatonic : kMajorPentatonic;
    for (size_t i = 0; i < scale.size(); ++i) {
        scaleHz_[i] = semitones(rootHz, scale[i]);
    }
    const auto& bass = minor ? kMinorBass : kMajorBass;
    for (size_t bar = 0; bar < bass.size(); ++bar) {
        bassHz_[bar] = semitones(rootHz / 2, bass[bar]);
        // The chord's third follows the key: minor chords in a minor key.
        chordHz_[bar] = {semitones(rootHz, bass[bar]),
                         semitones(rootHz, bass[bar] + (minor ? 3 : 4)),
                         semitones(rootHz, bass[bar] + 7)};
    }

    std::uint8_t* p = header_.data();
    const auto dataBytes = static_cast<std::uint32_t>(sampleCount_ * 2);
    std::copy_n("RIFF", 4, p);
    // The RIFF size leaves out its own 8 leading bytes, hence 36 of the 44 header bytes plus the
    // data.
    put32(p + 4, 36 + dataBytes);
    std::copy_n("WAVEfmt ", 8, p + 8);
    put32(p + 16, 16);
    put16(p + 20, 1);  // PCM
    put16(p + 22, 1);  // mono
    put32(p + 24, kSampleRate);
    put32(p + 28, kSampleRate * 2);
    put16(p + 32, 2);
    put16(p + 34, 16);
    std::copy_n("data", 4, p + 36);
    put32(p + 40, dataBytes);
}

// Times are measured from the start of the current note or bar, so each tone begins at phase zero
// and no oscillator state is carried from one sample to the next.
std::int16_t ToneTrack::sampleAt(std::uint64_t n) const {
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    const double rate = kSampleRate;
    const std::uint64_t note = n / samplesPerNote_;
    const double t = static_cast<double>(n - note * samplesPerNote_) / rate;
    const double noteLength = static_cast<double>(samplesPerNote_) / rate;

    // A 16-note phrase that repeats, with one variation every other time.
    std::uint64_t phraseNote = note % 16 + ((note / 16) % 2 == 1 && note % 16 >= 12 ? 16 : 0);
    // Hashing the position in the phrase, not the running note number, is what makes the phrase
    // repeat. Note 28 hashes as 28 while note 12 hashes as 12, so the last four notes differ in
    // every second phrase.
    std::uint64_t h = mix(seed_ ^ (phraseNote * 0x100000001B3ull));
    double value = 0.0;
    if (h % 6 != 0) {  // one note in six is a rest
        double hz = scaleHz_[(h >> 8) % scaleHz_.size()];
        // A 5 ms attack, a decay to about 5% of the level, and a 10 ms release that reaches zero
        // at the note's end, which avoids clicks between notes.
        double envelope = std::min(1.0, t / 0.005) * std::exp(-3.0 * t / noteLength) *
                          std::min(1.0, (noteLength - t) / 0.01);
        double phase = kTwoPi * hz * t;
        value += 0.35 * envelope *
                 (std::sin(phase) + 0.35 * std::sin(2 * phase) + 0.15 * std::sin(3 * phase));
    }

    // A soft bass note and a chord per bar of eight notes.
    const std::uint64_t bar = note / 8;
    const std::uint64_t barStart = bar * 8 * samplesPerNote_;
    const double tb = static_cast<double>(n - barStart) / rate;
    const double barLength = 8 * noteLength;
    const size_t chord = bar % bassHz_.size();
    double bassEnvelope = std::min(1.0, tb / 0.02) * std::min(1.0, (barLength - tb) / 0.02);
    value += 0.12 * bassEnvelope * std::sin(kTwoPi * bassHz_[chord] * tb);
    // The chord swells in and fades over the bar, under the melody.
    double padEnvelope = std::min(1.0, tb / 0.25) * std::exp(-1.2 * tb / barLength) *
                         std::min(1.0, (barLength - tb) / 0.05);
    double pad = 0.0;
    for (double hz : chordHz_[chord]) {
        pad += std::sin(kTwoPi * hz * tb);
    }
    value += 0.05 * padEnvelope * pad;

    // Fade in and out so the file starts and ends in silence.
    const double pos = static_cast<double>(n) / rate;
    const double total = static_cast<double>(sampleCount_) / rate;
    // The fade in takes 50 ms and the fade out one second.
    value *= std::clamp(std::min(pos / 0.05, (total - pos) / 1.0), 0.0, 1.0);

    return static_cast<std::int16_t>(std::lround(std::clamp(value, -1.0, 1.0) * 30000.0));
}

void ToneTrack::read(std::uint64_t offset, std::size_t length, char* out) const {
    std::uint64_t end = offset + length;
    std::uint64_t i = offset;
    for (; i < end && i < kHeaderSize; ++i) {
        *out++ = static_cast<char>(header_[i]);
    }
    // The range may start or end in the middle of a sample. From offset 45 the first byte is the
    // high half of sample 0; after that, both halves come from a single sampleAt call.
    while (i < end) {
        std::uint64_t n = (i - kHeaderSize) / 2;
        auto sample = static_cast<std::uint16_t>(sampleAt(n));
        bool high = (i - kHeaderSize) % 2 == 1;
        *out++ = static_cast<char>(high ? sample >> 8 : sample & 0xFF);
        ++i;
        if (!high && i < end) {
            *out++ = static_cast<char>(sample >> 8);
            ++i;
        }
    }
}

}  // namespace vorelune::demo
