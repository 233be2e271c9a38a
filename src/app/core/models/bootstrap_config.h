#pragma once

#include <QDebug>
#include <QString>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>

#include "core/models/json_read.h"

namespace vorelune {

// What the server announces at start: its capabilities, its endpoints and its
// API version. An immutable value with structural equality; the two maps are
// compared deeply, member order aside. The client carries the maps without
// interpreting them.
class BootstrapConfig {
public:
    // The default document: both maps empty, API version "1".
    BootstrapConfig();
    // Throws std::invalid_argument when a map is not a JSON object.
    BootstrapConfig(Json capabilities, Json endpoints, QString apiVersion);

    static BootstrapConfig defaults() { return BootstrapConfig(); }

    // Reads the bootstrap document. Absent or null members take the defaults;
    // "capabilities" or "endpoints" that is not an object, or "api_version"
    // that is not a text, throws RecordFormatError (a number is not read as a
    // version). Throws RecordFormatError as well when `json` is not an object.
    static BootstrapConfig fromJson(const Json& json);
    // {"capabilities": {...}, "endpoints": {...}, "api_version": "..."}.
    OrderedJson toJson() const;

    const Json& capabilities() const noexcept { return capabilities_; }
    const Json& endpoints() const noexcept { return endpoints_; }
    const QString& apiVersion() const noexcept { return apiVersion_; }

    // This document with the given fields replaced.
    BootstrapConfig copyWith(std::optional<Json> capabilities = std::nullopt,
                             std::optional<Json> endpoints = std::nullopt,
                             std::optional<QString> apiVersion = std::nullopt) const;

    // "BootstrapConfig(capabilities: {...}, endpoints: {...}, apiVersion: 1)",
    // the maps as compact JSON.
    QString toString() const;

    friend bool operator==(const BootstrapConfig& a, const BootstrapConfig& b) noexcept;

private:
    Json capabilities_;
    Json endpoints_;
    QString apiVersion_;
};

// Consistent with ==: member order does not change it, nor 1 against 1.0.
size_t qHash(const BootstrapConfig& config, size_t seed = 0) noexcept;
std::ostream& operator<<(std::ostream& out, const BootstrapConfig& config);
QDebug operator<<(QDebug debug, const BootstrapConfig& config);

}  // namespace vorelune

template <>
struct std::hash<vorelune::BootstrapConfig> {
    std::size_t operator()(const vorelune::BootstrapConfig& config) const noexcept {
        return vorelune::qHash(config);
    }
};
