/*
 * Looks up members of a JSON object and converts them by fixed rules. The usual path starts at
 * member or firstPresent, which give a pointer into the document or nullptr, and hands that to a
 * converter that accepts nullptr as nothing found. The lenient converters turn a wrong kind into a
 * default or an empty result, while the require ones throw. Floating-point numbers read as
 * integers end in truncateToInt64, which checks the range before the cast, and the saturating
 * helpers clamp to the same limits.
 */
#include "core/models/json_read.h"

#include <cmath>
#include <limits>

#include "core/models/record_format_error.h"

namespace vorelune::json {

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();
// 2^63, exactly representable as a double, unlike kMax.
constexpr double kTwoPow63 = 9223372036854775808.0;

char asciiLower(char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// The second argument must already be in lower case, as only text is folded.
bool equalsIgnoringAsciiCase(std::string_view text, std::string_view lower) noexcept {
    if (text.size() != lower.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (asciiLower(text[i]) != lower[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

const Json* member(const Json& object, std::string_view key) noexcept {
    // get_ptr reports a wrong kind as nullptr instead of throwing, which the noexcept functions
    // here depend on.
    const auto* members = object.get_ptr<const Json::object_t*>();
    if (members == nullptr) {
        return nullptr;
    }
    for (const auto& [name, value] : *members) {
        if (name == key) {
            return value.is_null() ? nullptr : &value;
        }
    }
    return nullptr;
}

const Json* firstPresent(const Json& object,
                         std::initializer_list<std::string_view> keys) noexcept {
    const auto* members = object.get_ptr<const Json::object_t*>();
    if (members == nullptr) {
        return nullptr;
    }
    // Keys form the outer loop, so their order decides and not the document's: for the keys
    // cover_file, cover, an object holding both gives cover_file.
    for (std::string_view key : keys) {
        for (const auto& [name, value] : *members) {
            if (name == key) {
                if (!value.is_null()) {
                    return &value;
                }
                // Leaves only the inner loop, so a null member lets the next key be tried.
                break;
            }
        }
    }
    return nullptr;
}

QString toQString(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::optional<QString> optionalText(const Json* value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    const auto* text = value->get_ptr<const Json::string_t*>();
    if (text == nullptr) {
        return std::nullopt;
    }
    return toQString(*text);
}

QString textOrEmpty(const Json* value) {
    if (value == nullptr) {
        return {};
    }
    const auto* text = value->get_ptr<const Json::string_t*>();
    return text == nullptr ? QString() : toQString(*text);
}

QString textForm(const Json* value) {
    if (value == nullptr) {
        return {};
    }
    // A string is taken out directly because dump would add quotes and escapes.
    if (const auto* text = value->get_ptr<const Json::string_t*>()) {
        return toQString(*text);
    }
    // Replace rather than throw on invalid UTF-8 held by documents built in code.
    return toQString(value->dump(-1, ' ', false, Json::error_handler_t::replace));
}

bool boolFromJson(const Json* value) noexcept {
    if (value == nullptr) {
        return false;
    }
    switch (value->type()) {
        case Json::value_t::boolean:
            return *value->get_ptr<const Json::boolean_t*>();
        case Json::value_t::number_integer:
            return *value->get_ptr<const Json::number_integer_t*>() != 0;
        case Json::value_t::number_unsigned:
            return *value->get_ptr<const Json::number_unsigned_t*>() != 0;
        case Json::value_t::number_float:
            return *value->get_ptr<const Json::number_float_t*>() != 0.0;
        case Json::value_t::string: {
            // Only ASCII letters can lower-case to these words, so an ASCII
            // comparison is the full rule and needs no allocation.
            std::string_view text = *value->get_ptr<const Json::string_t*>();
            // Nothing is trimmed: "TRUE" and "On" count as true, " true" and "yes" do not.
            return equalsIgnoringAsciiCase(text, "true") || text == "1" ||
                   equalsIgnoringAsciiCase(text, "on");
        }
        default:
            return false;
    }
}

std::optional<qint64> truncatedInteger(const Json* value) noexcept {
    if (value == nullptr) {
        return std::nullopt;
    }
    switch (value->type()) {
        case Json::value_t::number_integer:
            return *value->get_ptr<const Json::number_integer_t*>();
        case Json::value_t::number_unsigned: {
            // The parser stores non-negative integers as unsigned, so an ordinary 42 comes this
            // way. Comparing as unsigned before the cast clamps 2^63 to kMax instead of wrapping
            // it to a negative number.
            const auto number = *value->get_ptr<const Json::number_unsigned_t*>();
            return number > static_cast<Json::number_unsigned_t>(kMax)
                       ? kMax
                       : static_cast<qint64>(number);
        }
        case Json::value_t::number_float:
            return truncateToInt64(*value->get_ptr<const Json::number_float_t*>());
        default:
            return std::nullopt;
    }
}

qint64 truncateToInt64(double value) noexcept {
    // Casting NaN or an out-of-range double to an integer is undefined behaviour. NaN goes first
    // since both range comparisons below are false for it.
    if (std::isnan(value)) {
        return 0;
    }
    // Equality is included because 2^63 itself is one above kMax.
    if (value >= kTwoPow63) {
        return kMax;
    }
    // -2^63 equals kMin exactly and fits, so only smaller values are clamped.
    if (value < -kTwoPow63) {
        return kMin;
    }
    return static_cast<qint64>(value);
}

qint64 roundToInt64(double value) noexcept {
    return truncateToInt64(std::round(value));
}

qint64 saturatingAdd(qint64 a, qint64 b) noexcept {
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        // A sum overflows only when both operands share a sign, so b alone tells the direction.
        return b > 0 ? kMax : kMin;
    }
    return sum;
}

qint64 saturatingMultiply(qint64 a, qint64 b) noexcept {
    qint64 product = 0;
    if (__builtin_mul_overflow(a, b, &product)) {
        // An overflowing product has no zero operand, so the signs decide: kMin times -1 gives
        // kMax.
        return (a < 0) != (b < 0) ? kMin : kMax;
    }
    return product;
}

std::optional<QString> requireOptionalText(const Json* value, const char* record,
                                           const char* field) {
    if (value == nullptr) {
        return std::nullopt;
    }
    const auto* text = value->get_ptr<const Json::string_t*>();
    if (text == nullptr) {
        throw RecordFormatError(record, field, "a text");
    }
    return toQString(*text);
}

qint64 requireInteger(const Json* value, const char* record, const char* field) {
    if (value == nullptr) {
        return 0;
    }
    // nullptr was settled above, so an empty result here can only mean a value that is not a
    // number. 3.7 gives 3, while the text "3" throws.
    const std::optional<qint64> number = truncatedInteger(value);
    if (!number) {
        throw RecordFormatError(record, field, "a number");
    }
    return *number;
}

}  // namespace vorelune::json
