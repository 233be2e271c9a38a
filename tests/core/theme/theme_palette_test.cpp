/*
 * Pins down how a palette is read from JSON and written back. Single colour values go through
 * _tryParseColor, whole documents through fromJson, the AMOLED variant through withAmoled, and the
 * cached text through toJson and back. The tables hold one input and its expected result per row,
 * and the default-constructed palette is the baseline: a colour that a document leaves out must
 * come back with its value from there.
 */
#include "core/theme/theme_palette.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vorelune {
namespace {

using Json = nlohmann::json;

// The member defaults of ThemePalette are the built-in colours, so empty braces are enough here,
// and the ThemePalette p; lines in the tables below start from the same values.
constexpr ThemePalette kBuiltIn{};

// Colours are compared as text, so a failed check prints hexadecimal digits instead of a large
// decimal number.
std::string hex(quint32 argb) {
    return ThemePalette::_toHex(argb).toStdString();
}

TEST(ThemePaletteTest, ColourValues) {
    const struct {
        Json value;
        // std::nullopt means refused. It has to stay distinct from 0x00000000, which "#0" yields
        // as a readable, fully transparent colour.
        std::optional<quint32> color;
    } cases[] = {
        {"#67D7F0", 0xFF67D7F0},          // six digits are made opaque
        {"67d7f0", 0xFF67D7F0},           // "#" is optional, case does not matter
        {"  #152033 \n", 0xFF152033},     // trimmed first
        {"#80123456", 0x80123456},        // eight digits keep their alpha
        {"FFF", 0x00000FFF},              // other lengths are read as they are
        {"#0", 0x00000000},               //
        {"1FF123456", 0xFF123456},        // only the lowest 32 bits count
        {"##123456", std::nullopt},       // one "#" only
        {"zz", std::nullopt},             //
        {"#12 456", std::nullopt},        //
        {"0x123456", std::nullopt},       //
        {"", std::nullopt},               //
        {"   ", std::nullopt},            //
        {"#", std::nullopt},              //
        {Json(0xFF0D1727u), 0xFF0D1727},  // an integer is the value itself
        {Json(0x123), 0x00000123},        //
        {Json(0x1FF0D1727LL), 0xFF0D1727},
        {Json(-1), 0xFFFFFFFF},              //
        {Json(4278190080.0), std::nullopt},  // a floating-point number is no colour
        {Json(true), std::nullopt},
        {Json(nullptr), std::nullopt},
        {Json::array({0xFF, 0x00}), std::nullopt},
        {Json::object({{"argb", 1}}), std::nullopt},
    };
    // The JSON kind decides before the number does: 4278190080.0 equals 0xFF000000, yet it is
    // refused because it is stored as floating point. Integers are cut to 32 bits, so -1, all ones
    // in two's complement, becomes 0xFFFFFFFF.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        const std::optional<quint32> color = ThemePalette::_tryParseColor(c.value);
        // Must be an ASSERT: the next block checks only color before it also dereferences c.color,
        // so a mismatch has to end the test here.
        ASSERT_EQ(color.has_value(), c.color.has_value());
        if (color) {
            EXPECT_EQ(hex(*color), hex(*c.color));
        }
    }
}

TEST(ThemePaletteTest, ServerDocuments) {
    ThemePalette onlyAccent = kBuiltIn;
    onlyAccent.accent = 0xFF67D7F0;
    // AMOLED first, then the text colour. The matching row sends bg_dark #123456 as well, which
    // must vanish under the AMOLED background while text #101010 survives.
    ThemePalette amoledCustom = kBuiltIn.withAmoled();
    amoledCustom.text = 0xFF101010;

    const struct {
        const char* name;
        Json document;
        ThemePalette expected;
    } cases[] = {
        {"colours nested, the rest built in",
         {{"theme_colors", {{"gold", "#67D7F0"}}}, {"isAmoled", false}},
         onlyAccent},
        {"an unreadable key falls through to the next",
         {{"theme_colors", {{"gold", "zz"}, {"accent", "152033"}}}},
         [] {
             // "zz" holds no hexadecimal digit, so gold is passed over and accent supplies 152033,
             // made opaque as 0xFF152033.
             ThemePalette p;
             p.accent = 0xFF152033;
             return p;
         }()},
        {"null and wrong kinds fall through as well",
         {{"gold", nullptr}, {"accent", true}, {"primary", 0xFF0D1727u}},
         [] {
             ThemePalette p;
             p.accent = 0xFF0D1727;
             return p;
         }()},
        {"the first readable key wins",
         {{"primary", "#111111"}, {"accent", "#222222"}, {"gold", "#333333"}},
         [] {
             // gold wins although it is written last, and nlohmann::json, which sorts its keys,
             // would list accent first. The preference therefore comes from fromJson, not from the
             // order in the document.
             ThemePalette p;
             p.accent = 0xFF333333;
             return p;
         }()},
        {"every row by its server key",
         {{"gold", "#010101"},
          {"secondary", "#020202"},
          {"text", "#030303"},
          {"bg_dark", "#040404"},
          {"bg_surface", "#050505"},
          {"bg_card", "#060606"}},
         ThemePalette{0xFF010101, 0xFF020202, 0xFF030303, 0xFF040404, 0xFF050505, 0xFF060606,
                      false}},
        {"every row by its last key",
         {{"primary", "#010101"},
          {"onSurface", "#030303"},
          {"background", "#040404"},
          {"surface", "#050505"},
          {"card", "#060606"}},
         ThemePalette{0xFF010101, kBuiltIn.secondary, 0xFF030303, 0xFF040404, 0xFF050505,
                      0xFF060606, false}},
        {"theme_colors that is not an object: colours from the document",
         {{"theme_colors", "#000000"}, {"accent", "#67D7F0"}},
         onlyAccent},
        {"AMOLED from the document replaces the backgrounds read",
         {{"theme_colors", {{"bg_dark", "#123456"}, {"text", "#101010"}}}, {"amoled", true}},
         amoledCustom},
        {"AMOLED inside theme_colors is ignored",
         {{"theme_colors", {{"isAmoled", true}, {"amoled", true}}}},
         kBuiltIn},
        {"isAmoled false does not hide amoled true",
         {{"isAmoled", false}, {"amoled", true}},
         kBuiltIn.withAmoled()},
        {"only the boolean true counts", {{"isAmoled", "true"}, {"amoled", 1}}, kBuiltIn},
        {"an empty document", Json::object(), kBuiltIn},
        {"not an object at all", Json::array({"#67D7F0"}), kBuiltIn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ThemePalette palette = ThemePalette::fromJson(c.document);
        // Compared field by field with EXPECT, so that one wrong row shows every colour that
        // differs and not just that the palettes are unequal.
        EXPECT_EQ(hex(palette.accent), hex(c.expected.accent));
        EXPECT_EQ(hex(palette.secondary), hex(c.expected.secondary));
        EXPECT_EQ(hex(palette.text), hex(c.expected.text));
        EXPECT_EQ(hex(palette.darkBackground), hex(c.expected.darkBackground));
        EXPECT_EQ(hex(palette.darkSurface), hex(c.expected.darkSurface));
        EXPECT_EQ(hex(palette.darkCard), hex(c.expected.darkCard));
        EXPECT_EQ(palette.isAmoled, c.expected.isAmoled);
    }
}

TEST(ThemePaletteTest, AmoledVariantKeepsTheForegroundColours) {
    const ThemePalette palette{0xFF010101, 0xFF020202, 0xFF030303, 0xFF040404,
                               0xFF050505, 0xFF060606, false};
    const ThemePalette amoled = palette.withAmoled();
    // The three backgrounds become fixed values that owe nothing to the 0xFF04…, 0xFF05… and
    // 0xFF06… given above. The extra parentheses keep the commas inside the braces from being
    // taken as macro arguments.
    EXPECT_EQ(amoled, (ThemePalette{0xFF010101, 0xFF020202, 0xFF030303, 0xFF000000, 0xFF0A0A0A,
                                    0xFF111111, true}));
}

TEST(ThemePaletteTest, CachedFormKeepsOrderPaddingAndAlpha) {
    const ThemePalette palette{0x00000FFF, 0x80123456, 0xFFF4F2FF, 0xFF07101E,
                               0xFF0D1727, 0xFF152033, false};
    // The text is matched exactly, including a key order that is not alphabetical. The padding to
    // eight digits matters for reading back: a colour with zero alpha written with six digits
    // would return opaque.
    EXPECT_EQ(palette.toJson().dump(),
              R"({"accent":"#00000FFF","secondary":"#80123456","text":"#FFF4F2FF",)"
              R"("darkBackground":"#FF07101E","darkSurface":"#FF0D1727","darkCard":"#FF152033",)"
              R"("isAmoled":false})");

    // Writing and reading must cancel out. For the AMOLED palette fromJson sees isAmoled true and
    // applies the variant again, which has to give the same backgrounds.
    for (const ThemePalette& p : {kBuiltIn, palette, kBuiltIn.withAmoled()}) {
        EXPECT_EQ(ThemePalette::fromJson(Json::parse(p.toJson().dump())), p) << p.toJson().dump();
    }
}

}  // namespace
}  // namespace vorelune
