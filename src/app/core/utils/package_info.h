#pragma once

#include <QString>

#include "core/di/provider.h"

namespace vorelune {

// What the running program says about itself.
struct PackageInfo {
    QString appName;
    // "1.4.0"
    QString version;
    // "27"
    QString buildNumber;

    friend bool operator==(const PackageInfo&, const PackageInfo&) = default;
};

// The build's own values (the project version and VORELUNE_BUILD_NUMBER);
// tests override it.
extern const di::Provider<PackageInfo> packageInfoProvider;

}  // namespace vorelune
