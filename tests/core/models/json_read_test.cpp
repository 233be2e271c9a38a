/*
 * Checks the helpers that look up a member of a JSON object and turn it into a bool, a text or a
 * 64-bit integer. They pass members on as pointers, with nullptr for one that is absent, so a
 * lookup result can go straight into a conversion. The tolerant conversions answer a wrong kind
 * with a fallback, while the require functions throw RecordFormatError. The larger tests run a
 * table of values through one function and print the value that failed.
 */
#include "core/models/json_read.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/models/record_format_error.h"

namespace {

using vorelune::Json;
using vorelune::RecordFormatError;
namespace json = vorelune::json;

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

// The caller's key list decides the order, not the document: {"d", "c"} finds d although c is
// written first. A missing key and a null one are skipped alike.
TEST(JsonReadTest, FirstPresentSkipsNullButStopsAtAnyOtherKind) {
    const Json object = Json::parse(R"({"b": null, "c": 12, "d": "text"})");
    // Comparing addresses proves that the result points into the object itself, so it is usable
    // only while that object lives.
    EXPECT_EQ(json::firstPresent(object, {"a", "b", "c", "d"}), &object["c"]);
    EXPECT_EQ(json::firstPresent(object, {"d", "c"}), &object["d"]);
    EXPECT_EQ(json::firstPresent(object, {"a", "b"}), nullptr);
    EXPECT_EQ(json::member(object, "b"), nullptr);
    // Looking up a key in a Json that is not an object would throw in the library, so the helpers
    // have to check the kind first.
    for (const Json& notAnObject : {Json(nullptr), Json::array({1}), Json("c"), Json(3)}) {
        EXPECT_EQ(json::firstPresent(notAnObject, {"c"}), nullptr) << notAnObject;
        EXPECT_EQ(json::member(notAnObject, "c"), nullptr) << notAnObject;
    }
}

TEST(JsonReadTest, BoolFromJsonFollowsTheTolerantRule) {
    struct Case {
        Json value;
        bool expected;
    };
    // Numbers are compared with zero and not truncated first, or 0.1 would turn false. Strings
    // match regardless of case but are not trimmed.
    const Case cases[] = {
        {true, true},
        {false, false},
        {0, false},
        {2, true},
        {-1, true},
        {0.0, false},
        {-0.0, false},
        {0.1, true},
        {18446744073709551615ull, true},
        {"true", true},
        {"TRUE", true},
        {"On", true},
        {"ON", true},
        {"1", true},
        {" true", false},
        {"true ", false},
        {"yes", false},
        {"0", false},
        {"", false},
        {"ｔｒｕｅ", false},  // full-width letters are not the word
        {Json::array({true}), false},
        {Json::object({{"true", true}}), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(json::boolFromJson(&c.value), c.expected) << c.value;
    }
    EXPECT_FALSE(json::boolFromJson(nullptr));
}

TEST(JsonReadTest, TextFormGivesStringsUnchangedAndEverythingElseAsJson) {
    struct Case {
        Json value;
        QString expected;
    };
    const Case cases[] = {
        {"Café 東京", QStringLiteral("Café 東京")},
        {42, QStringLiteral("42")},
        {-7, QStringLiteral("-7")},
        {18446744073709551615ull, QStringLiteral("18446744073709551615")},
        {1.5, QStringLiteral("1.5")},
        {true, QStringLiteral("true")},
        {Json::array({1, "a"}), QStringLiteral(R"([1,"a"])")},
        {Json::object({{"k", "é"}}), QStringLiteral(R"({"k":"é"})")},
        // Invalid UTF-8 can only come from documents built in code; it must not throw.
        {Json::array({std::string("\xff")}), QStringLiteral("[\"\uFFFD\"]")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(json::textForm(&c.value), c.expected) << c.value;
    }
    // QString treats null and empty as equal here, so this accepts either.
    EXPECT_EQ(json::textForm(nullptr), QString());
}

TEST(JsonReadTest, NumbersTruncateAndSaturateInsteadOfOverflowing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        Json value;
        std::optional<qint64> expected;
    };
    // Fractions are cut towards zero, so -12.9 gives -12. 9.3e18 is above kMax (about 9.22e18),
    // and casting such a double to an integer is undefined in C++, so the range must be tested
    // before the cast. NaN has no nearest end and gives 0, while nullopt is kept for values that
    // are not numbers.
    const Case cases[] = {
        {12, 12},
        {12.9, 12},
        {-12.9, -12},
        {9223372036854775807ll, kMax},
        {18446744073709551615ull, kMax},
        {9.3e18, kMax},
        {-9.3e18, kMin},
        {-9223372036854775808.0, kMin},
        {nan, 0},
        {inf, kMax},
        {-inf, kMin},
        {"12", std::nullopt},
        {true, std::nullopt},
        {Json::array({12}), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(json::truncatedInteger(&c.value), c.expected) << c.value;
    }
    EXPECT_EQ(json::truncatedInteger(nullptr), std::nullopt);

    // Halves round away from zero, on both sides.
    EXPECT_EQ(json::roundToInt64(2.5), 3);
    EXPECT_EQ(json::roundToInt64(-2.5), -3);
    EXPECT_EQ(json::roundToInt64(2.4999), 2);
    EXPECT_EQ(json::saturatingAdd(kMax, 1), kMax);
    EXPECT_EQ(json::saturatingAdd(kMin, -1), kMin);
    // Operands of opposite sign cannot overflow, so this sum is exact.
    EXPECT_EQ(json::saturatingAdd(kMax, kMin), -1);
    EXPECT_EQ(json::saturatingMultiply(kMax / 2, 3), kMax);
    EXPECT_EQ(json::saturatingMultiply(kMin / 2, 3), kMin);
    // The sign of the true product picks the limit: two negatives clamp to kMax.
    EXPECT_EQ(json::saturatingMultiply(-(kMax / 2), -3), kMax);
}

TEST(JsonReadTest, RequiredKindsFailWithTheRecordAndFieldNamed) {
    const Json text = "cover.jpg";
    const Json number = 3.7;
    // Absence is no error even for the require functions: a text becomes nullopt and an integer 0.
    // Only a present value of the wrong kind throws.
    EXPECT_EQ(json::requireOptionalText(nullptr, "Album", "coverFile"), std::nullopt);
    EXPECT_EQ(json::requireOptionalText(&text, "Album", "coverFile"), QStringLiteral("cover.jpg"));
    EXPECT_EQ(json::requireInteger(nullptr, "Album", "trackCount"), 0);
    EXPECT_EQ(json::requireInteger(&number, "Album", "trackCount"), 3);

    try {
        json::requireOptionalText(&number, "Album", "coverFile");
        FAIL() << "a number is not a text";
    } catch (const RecordFormatError& error) {
        EXPECT_EQ(error.record(), "Album");
        EXPECT_EQ(error.field(), "coverFile");
        EXPECT_STREQ(error.what(), "Album.coverFile: expected a text");
    }
    EXPECT_THROW(json::requireInteger(&text, "Playlist", "trackCount"), RecordFormatError);
}

}  // namespace
