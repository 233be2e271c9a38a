// The bootstrap document the app reads at start.

#include <cstddef>
#include <cstdint>

#include "core/http/json_body.h"
#include "core/models/bootstrap_config.h"
#include "core/models/record_format_error.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vorelune;
    const std::optional<Json> document = parseJsonBody(fuzz::bytes(data, size));
    if (!document) {
        return 0;
    }
    // The envelope's data, as the repository receives it, or the bare document.
    const Json* inner = json::member(*document, "data");
    const Json& answer = inner != nullptr ? *inner : *document;
    try {
        const BootstrapConfig config = BootstrapConfig::fromJson(answer);
        const BootstrapConfig again = BootstrapConfig::fromJson(config.toJson());
        FUZZ_CHECK(again == config);
        FUZZ_CHECK(qHash(again) == qHash(config));
        (void)config.toString();
    } catch (const RecordFormatError&) {
        // The documented failure of an unreadable document.
    }
    return 0;
}
