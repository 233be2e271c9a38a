#pragma once

#include <QString>
#include <QtGlobal>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace vorelune {

// Server documents are read into maps: reading stays O(n log n) in the number
// of members, where an object that keeps its insertion order searches its
// members for every one it adds (seconds for a megabyte of them). Their
// member order is therefore not kept. Integers stay apart from floating-point
// numbers.
using Json = nlohmann::json;
// What a record writes in a fixed member order (its toJson).
using OrderedJson = nlohmann::ordered_json;

// Tolerant reading of server JSON. The server and its older releases spell
// members in several ways, so a reader tries a fixed list of keys and converts
// what it finds by a fixed rule. None of these helpers throws except the
// require* ones, whose failure is the documented "unreadable record" case.
// A `const Json*` is a member inside the object it came from (nullptr: nothing
// found) and lives as long as that object.
namespace json {

// The value of `key` in `object`, or nullptr when the key is missing, holds
// null, or `object` is not an object at all.
const Json* member(const Json& object, std::string_view key) noexcept;

// The value of the first of `keys` that is present with a non-null value. The
// first such value ends the search even when it is of the wrong kind: a caller
// converts that value alone, it never falls through to a later key.
const Json* firstPresent(const Json& object, std::initializer_list<std::string_view> keys) noexcept;

// UTF-8 bytes as a QString (invalid sequences become U+FFFD).
QString toQString(std::string_view utf8);

// The text of a JSON string; any other kind (or nothing) gives nothing.
std::optional<QString> optionalText(const Json* value);
// The text of a JSON string; any other kind (or nothing) gives "".
QString textOrEmpty(const Json* value);
// Any value as text: a string unchanged, anything else as compact JSON (42,
// 1.5, true, {"a":1}); nothing gives "".
QString textForm(const Json* value);

// A JSON boolean unchanged; a number is true unless it equals 0; a string is
// true when, lower-cased, it is exactly "true", "1" or "on"; anything else is
// false.
bool boolFromJson(const Json* value) noexcept;

// A JSON number as a 64-bit integer, truncated toward zero; out-of-range values
// saturate and NaN gives 0. Nothing when `value` is not a number (booleans and
// numbers written as text included).
std::optional<qint64> truncatedInteger(const Json* value) noexcept;

// Conversions and arithmetic that saturate instead of overflowing: server
// numbers can be arbitrarily large, and a wrapped duration is worse than a
// clamped one.
qint64 truncateToInt64(double value) noexcept;
qint64 roundToInt64(double value) noexcept;  // halves away from zero
qint64 saturatingAdd(qint64 a, qint64 b) noexcept;
qint64 saturatingMultiply(qint64 a, qint64 b) noexcept;

// Members that must have one kind when present. Nothing found gives nothing
// (or 0); a value of another kind throws RecordFormatError naming `record` and
// `field`.
std::optional<QString> requireOptionalText(const Json* value, const char* record,
                                           const char* field);
qint64 requireInteger(const Json* value, const char* record, const char* field);

}  // namespace json
}  // namespace vorelune
