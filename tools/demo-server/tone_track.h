#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vorelune::demo {

// A WAV file (16-bit mono PCM) holding a short generated piece: a pentatonic
// melody over a bass line and sustained chords, each note shaped by an envelope. Any byte range
// is computed on demand, so serving Range requests needs no buffer and two
// reads of the same range always agree.
class ToneTrack {
public:
    static constexpr int kSampleRate = 22050;

    ToneTrack(std::uint64_t seed, std::int64_t durationMs);

    std::uint64_t byteSize() const { return kHeaderSize + sampleCount_ * 2; }
    std::uint64_t sampleCount() const { return sampleCount_; }

    // Copies bytes [offset, offset + length) of the file into `out`; the range
    // must lie inside the file.
    void read(std::uint64_t offset, std::size_t length, char* out) const;

    std::int16_t sampleAt(std::uint64_t n) const;

private:
    static constexpr std::uint64_t kHeaderSize = 44;

    std::uint64_t seed_;
    std::uint64_t sampleCount_;
    std::uint64_t samplesPerNote_;
    std::array<double, 6> scaleHz_{};                 // melody notes
    std::array<double, 4> bassHz_{};                  // one per bar of the progression
    std::array<std::array<double, 3>, 4> chordHz_{};  // triad over each bass note
    std::array<std::uint8_t, kHeaderSize> header_{};
};

}  // namespace vorelune::demo
