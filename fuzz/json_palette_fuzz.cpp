// The colour palette: the theme endpoint's body, the bootstrap's "theme"
// member and the cached form read back at start.

#include <cstddef>
#include <cstdint>

#include "core/http/json_body.h"
#include "core/theme/theme_palette.h"
#include "fuzz_check.h"

namespace vorelune::fuzz {
namespace {

void readPalette(const nlohmann::ordered_json& document) {
    // Never fails, and the cached form reads back the same.
    const ThemePalette palette = ThemePalette::fromJson(document);
    FUZZ_CHECK(ThemePalette::fromJson(palette.toJson()) == palette);
    const nlohmann::ordered_json cached =
        nlohmann::ordered_json::parse(palette.toJson().dump(), nullptr, false);
    FUZZ_CHECK(ThemePalette::fromJson(cached) == palette);
}

}  // namespace
}  // namespace vorelune::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vorelune;
    const auto document = parseJsonBody(fuzz::bytes(data, size));
    if (!document || !document->is_object()) {
        return 0;
    }
    fuzz::readPalette(*document);
    if (const auto theme = document->find("theme");
        theme != document->end() && theme->is_object()) {
        fuzz::readPalette(*theme);
    }
    return 0;
}
