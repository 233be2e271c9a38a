/*
 * Gathers the program's name and its build-time version values into one provider, converting the
 * build constants to QString for its readers.
 */
#include "core/utils/package_info.h"

#include "core/build_config.h"

namespace vorelune {

const di::Provider<PackageInfo> packageInfoProvider{
    [](di::Ref&) {
        return PackageInfo{.appName = QStringLiteral("Vorelune"),
                           .version = QString::fromUtf8(build::kVersion),
                           .buildNumber = QString::fromUtf8(build::kBuildNumber)};
    },
    {.name = "packageInfoProvider"}};

}  // namespace vorelune
