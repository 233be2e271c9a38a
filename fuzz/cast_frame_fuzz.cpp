// The byte stream of a Cast channel: length-prefixed protobuf messages cut
// into reads however the network delivers them. The input is the stream; a
// few of its bytes first choose where the reads are cut.

#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>
#include <QList>
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "platform/cast/cast_channel.h"

namespace vorelune::fuzz {
namespace {

struct Outcome {
    QList<CastChannelMessage> messages;
    bool failed = false;
    qsizetype pending = 0;
};

Outcome feedAll(const QList<QByteArray>& reads) {
    Outcome outcome;
    CastFrameReader reader;
    for (const QByteArray& read : reads) {
        CastFrameReader::Result result = reader.feed(read);
        FUZZ_CHECK(result.error.has_value() == reader.failed());
        outcome.messages.append(std::move(result.messages));
        // Never more than one incomplete frame is held.
        FUZZ_CHECK(reader.pending() < 4 + castMaxBodySize);
    }
    outcome.failed = reader.failed();
    outcome.pending = reader.pending();
    return outcome;
}

}  // namespace
}  // namespace vorelune::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vorelune;
    FuzzedDataProvider input(data, size);
    QList<qsizetype> cuts;
    for (int i = input.ConsumeIntegralInRange<int>(0, 8); i > 0; --i) {
        cuts.append(input.ConsumeIntegralInRange<qsizetype>(0, 70000));
    }
    const std::string rest = input.ConsumeRemainingBytesAsString();
    const QByteArray stream(rest.data(), static_cast<qsizetype>(rest.size()));

    QList<QByteArray> pieces;
    qsizetype at = 0;
    for (qsizetype cut : cuts) {
        const qsizetype length = std::min(cut, stream.size() - at);
        pieces.append(stream.mid(at, length));
        at += length;
    }
    pieces.append(stream.mid(at));

    // However the stream is cut, the same messages come out of it.
    const fuzz::Outcome whole = fuzz::feedAll({stream});
    const fuzz::Outcome cut = fuzz::feedAll(pieces);
    FUZZ_CHECK(whole.messages == cut.messages);
    FUZZ_CHECK(whole.failed == cut.failed);
    FUZZ_CHECK(whole.pending == cut.pending);

    for (const CastChannelMessage& message : whole.messages) {
        (void)message.json();
    }
    // A body alone, as decodeCastMessage receives it.
    if (const auto message = decodeCastMessage(stream)) {
        (void)message->json();
    }
    return 0;
}
