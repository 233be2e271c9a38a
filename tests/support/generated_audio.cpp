/*
 * Builds a WAV file in memory and wraps bytes in a handler that answers whole or partial requests.
 * The handler owns its copy of the file, so it can outlive the caller's arguments.
 */
#include "support/generated_audio.h"

#include <QtEndian>
#include <cmath>
#include <numbers>

namespace vorelune::test {

namespace {

void appendLe32(QByteArray& out, quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void appendLe16(QByteArray& out, quint16 value) {
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

}  // namespace

QByteArray sineWav(std::chrono::milliseconds length, int sampleRate, double hertz) {
    // 250 ms at 8000 Hz gives 2000 samples, so 4000 data bytes; a fraction of a sample is dropped.
    const qint64 samples = length.count() * sampleRate / 1000;
    const auto dataBytes = static_cast<quint32>(samples * 2);
    QByteArray wav;
    wav.reserve(44 + dataBytes);
    wav.append("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 44 header bytes less 8 is 36, so 4000 data
    // bytes give 4036.
    appendLe32(wav, 36 + dataBytes);
    wav.append("WAVEfmt ");
    appendLe32(wav, 16);
    appendLe16(wav, 1);  // PCM
    appendLe16(wav, 1);  // mono
    appendLe32(wav, static_cast<quint32>(sampleRate));
    appendLe32(wav, static_cast<quint32>(sampleRate * 2));
    appendLe16(wav, 2);
    appendLe16(wav, 16);
    wav.append("data");
    appendLe32(wav, dataBytes);
    for (qint64 i = 0; i < samples; ++i) {
        const double value = std::sin(2 * std::numbers::pi * hertz * double(i) / sampleRate);
        // The peak of 12000 stays well inside the 16-bit range of 32767. The cast to unsigned
        // keeps the bit pattern of negative samples.
        appendLe16(wav, static_cast<quint16>(static_cast<qint16>(value * 12000)));
    }
    return wav;
}

LoopbackServer::Handler audioFile(QByteArray file, QByteArray contentType) {
    return [file = std::move(file),
            contentType = std::move(contentType)](const RecordedRequest& request) {
        Reply reply = Reply::text(file, 200, contentType);
        reply.header("Accept-Ranges", "bytes");
        const QByteArray range = request.header("Range");
        if (range.startsWith("bytes=")) {
            // "bytes=100-" splits into "100" and an empty part, which leaves `last` at the file's
            // final byte.
            const QList<QByteArray> bounds = range.mid(6).split('-');
            const qint64 size = file.size();
            const qint64 first = bounds.value(0).toLongLong();
            qint64 last = size - 1;
            if (bounds.size() > 1 && !bounds[1].isEmpty()) {
                // An end past the file is clamped: 0-9999 of 4044 bytes becomes 0-4043.
                last = std::min(bounds[1].toLongLong(), size - 1);
            }
            // An empty file ends up here for any range, since `first` cannot be below a size of 0.
            if (first >= size || first > last) {
                Reply refused = Reply::empty(416);
                refused.header("Content-Range", "bytes */" + QByteArray::number(size));
                return refused;
            }
            reply.status = 206;
            reply.body = file.mid(first, last - first + 1);
            reply.header("Content-Range", "bytes " + QByteArray::number(first) + '-' +
                                              QByteArray::number(last) + '/' +
                                              QByteArray::number(size));
        }
        return reply;
    };
}

}  // namespace vorelune::test
