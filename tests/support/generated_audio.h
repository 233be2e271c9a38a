#pragma once

#include <QByteArray>
#include <chrono>

#include "support/loopback_server.h"

namespace vorelune::test {

// A WAV file (16-bit PCM, mono) holding a sine tone of `length`.
QByteArray sineWav(std::chrono::milliseconds length, int sampleRate = 8000, double hertz = 440);

// Serves `file` as an audio stream the way a media server does: Content-Type,
// Content-Length, Accept-Ranges and 206 answers to "Range: bytes=a-[b]".
LoopbackServer::Handler audioFile(QByteArray file, QByteArray contentType = "audio/wav");

}  // namespace vorelune::test
