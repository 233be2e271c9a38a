// The request head a client of the Cast media proxy sends, up to the blank
// line that ends it (or the size at which the proxy stops waiting for one).

#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "platform/cast/cast_media_proxy_server.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vorelune;
    QByteArray head = fuzz::bytes(data, size);
    if (const qsizetype end = head.indexOf("\r\n\r\n"); end >= 0) {
        head.truncate(end);
    }
    const auto request = cast_proxy::parseRequestHead(head);
    if (!request) {
        return 0;
    }
    FUZZ_CHECK(!request->path.contains('?'));
    // Only a byte range goes upstream: digits, dashes, commas, spaces, tabs.
    if (!request->range.isEmpty()) {
        FUZZ_CHECK(request->range.startsWith("bytes="));
        for (const char c : request->range.mid(6)) {
            FUZZ_CHECK((c >= '0' && c <= '9') || c == '-' || c == ',' || c == ' ' || c == '\t');
        }
    }
    return 0;
}
