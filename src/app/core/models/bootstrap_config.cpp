/*
 * Turns the server's start document into a value and back, and gives that value deep equality, a
 * matching hash and text forms. Documents go through readMap, which reports a wrong kind as
 * RecordFormatError, and then through the same checking constructor that copyWith uses, so a newly
 * built value holds two JSON objects. deepEqual and deepHash walk the maps by parallel rules and
 * have to change together: values that compare equal must hash alike.
 */
#include "core/models/bootstrap_config.h"

#include <QByteArrayView>
#include <QHashFunctions>
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/models/record_format_error.h"

namespace vorelune {

namespace {

constexpr const char* kRecord = "BootstrapConfig";
QString defaultApiVersion() {
    return QStringLiteral("1");
}

// Compact JSON; a text that is not valid UTF-8 cannot make it throw.
QString compact(const Json& value) {
    return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// Integers compare exactly, a float against anything as a double (1 == 1.0).
bool numbersEqual(const Json& a, const Json& b) noexcept {
    if (a.is_number_integer() && b.is_number_integer()) {
        // A large unsigned value read as int64 would wrap and look negative, 2^63 becoming -2^63,
        // so the unsigned kind is ruled out before the signed read.
        const bool aNegative = !a.is_number_unsigned() && a.get<std::int64_t>() < 0;
        const bool bNegative = !b.is_number_unsigned() && b.get<std::int64_t>() < 0;
        if (aNegative || bNegative) {
            return aNegative && bNegative && a.get<std::int64_t>() == b.get<std::int64_t>();
        }
        // Neither is negative here, so both fit uint64, and a signed 5 equals an unsigned 5.
        return a.get<std::uint64_t>() == b.get<std::uint64_t>();
    }
    return a.get<double>() == b.get<double>();
}

// Deep equality where the order of an object's members does not matter.
bool deepEqual(const Json& a, const Json& b) noexcept {
    // Numbers go before the type check, since 1 and 1.0 have different JSON types and would be
    // rejected there.
    if (a.is_number() && b.is_number()) {
        return numbersEqual(a, b);
    }
    if (a.type() != b.type()) {
        return false;
    }
    if (a.is_object()) {
        if (a.size() != b.size()) {
            return false;
        }
        for (auto it = a.begin(); it != a.end(); ++it) {
            // With equal sizes and unique keys, finding every key of a in b is enough: b cannot
            // hold an extra one.
            const auto other = b.find(it.key());
            if (other == b.end() || !deepEqual(it.value(), *other)) {
                return false;
            }
        }
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!deepEqual(a[i], b[i])) {
                return false;
            }
        }
        return true;
    }
    return a == b;
}

size_t hashText(const std::string& text, size_t seed) noexcept {
    return ::qHash(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())), seed);
}

// Agrees with deepEqual: numbers hash by their value as a double, object
// members are combined in an order-free way.
size_t deepHash(const Json& value, size_t seed) noexcept {
    // Numbers return before the type is mixed in, because 1 and 1.0 differ in type but must hash
    // alike. Large integers that round to the same double merely collide.
    if (value.is_number()) {
        double number = value.get<double>();
        if (number == 0.0) {
            number = 0.0;  // -0.0 equals 0.0
        }
        return ::qHash(number, seed);
    }
    const size_t kind = ::qHash(static_cast<int>(value.type()), seed);
    switch (value.type()) {
        case Json::value_t::object: {
            size_t members = 0;
            for (auto it = value.begin(); it != value.end(); ++it) {
                // The key's hash seeds the value's, which ties the pair together, and a sum does
                // not depend on the order of visiting.
                members += deepHash(it.value(), hashText(it.key(), 0));
            }
            return qHashMulti(kind, value.size(), members);
        }
        case Json::value_t::array: {
            size_t hash = ::qHash(value.size(), kind);
            for (const Json& element : value) {
                // Each element's hash seeds the next, so position counts: [1,2] and [2,1] are
                // hashed differently.
                hash = deepHash(element, hash);
            }
            return hash;
        }
        case Json::value_t::string:
            return hashText(value.get_ref<const std::string&>(), kind);
        case Json::value_t::boolean:
            return ::qHash(value.get<bool>(), kind);
        default:
            return kind;
    }
}

// Guards the constructor: a wrong map from calling code is std::invalid_argument, while readMap
// reports the same mistake in a document as RecordFormatError.
Json requireMap(Json value, const char* field) {
    if (!value.is_object()) {
        throw std::invalid_argument(std::string(kRecord) + "." + field + " must be a JSON object");
    }
    return value;
}

Json readMap(const Json& document, const char* field) {
    const Json* value = json::member(document, field);
    if (value == nullptr) {
        return Json::object();
    }
    if (!value->is_object()) {
        throw RecordFormatError(kRecord, field, "an object");
    }
    return *value;
}

}  // namespace

// A default-constructed Json is null, so the empty objects are set explicitly. Parentheses matter:
// braces could wrap the object in an array.
BootstrapConfig::BootstrapConfig()
    : capabilities_(Json::object()), endpoints_(Json::object()), apiVersion_(defaultApiVersion()) {}

BootstrapConfig::BootstrapConfig(Json capabilities, Json endpoints, QString apiVersion)
    : capabilities_(requireMap(std::move(capabilities), "capabilities")),
      endpoints_(requireMap(std::move(endpoints), "endpoints")),
      apiVersion_(std::move(apiVersion)) {}

BootstrapConfig BootstrapConfig::fromJson(const Json& json) {
    if (!json.is_object()) {
        throw RecordFormatError(kRecord, "document", "an object");
    }
    Json capabilities = readMap(json, "capabilities");
    Json endpoints = readMap(json, "endpoints");
    const std::optional<QString> apiVersion =
        json::requireOptionalText(json::member(json, "api_version"), kRecord, "api_version");
    // An empty api_version text is kept; the default replaces only an absent or null one.
    return BootstrapConfig(std::move(capabilities), std::move(endpoints),
                           apiVersion.value_or(defaultApiVersion()));
}

OrderedJson BootstrapConfig::toJson() const {
    OrderedJson out = OrderedJson::object();
    // OrderedJson keeps insertion order, so these assignments fix the order of the output.
    out["capabilities"] = capabilities_;
    out["endpoints"] = endpoints_;
    out["api_version"] = apiVersion_.toStdString();
    return out;
}

BootstrapConfig BootstrapConfig::copyWith(std::optional<Json> capabilities,
                                          std::optional<Json> endpoints,
                                          std::optional<QString> apiVersion) const {
    return BootstrapConfig(capabilities ? std::move(*capabilities) : capabilities_,
                           endpoints ? std::move(*endpoints) : endpoints_,
                           apiVersion ? std::move(*apiVersion) : apiVersion_);
}

QString BootstrapConfig::toString() const {
    // One arg call with three texts substitutes in a single pass, so a %2 inside the JSON is not
    // taken as a placeholder.
    return QStringLiteral("BootstrapConfig(capabilities: %1, endpoints: %2, apiVersion: %3)")
        .arg(compact(capabilities_), compact(endpoints_), apiVersion_);
}

bool operator==(const BootstrapConfig& a, const BootstrapConfig& b) noexcept {
    return a.apiVersion_ == b.apiVersion_ && deepEqual(a.capabilities_, b.capabilities_) &&
           deepEqual(a.endpoints_, b.endpoints_);
}

size_t qHash(const BootstrapConfig& config, size_t seed) noexcept {
    return qHashMulti(seed, config.apiVersion(), deepHash(config.capabilities(), 0),
                      deepHash(config.endpoints(), 1));
}

std::ostream& operator<<(std::ostream& out, const BootstrapConfig& config) {
    return out << config.toString().toStdString();
}

QDebug operator<<(QDebug debug, const BootstrapConfig& config) {
    // Restores the stream's quoting when the function returns, so noquote does not leak into later
    // output.
    QDebugStateSaver saver(debug);
    debug.noquote() << config.toString();
    return debug;
}

}  // namespace vorelune
