/*
 * Makes the version information from the constants of the build configuration; the caller owns the
 * result.
 */
#include "platform/package_info.h"

#include "core/build_config.h"

namespace vorelune {

std::unique_ptr<PackageInfo> PackageInfo::fromBuild() {
    return std::make_unique<PackageInfo>(QString::fromLatin1(build::kVersion),
                                         QString::fromLatin1(build::kBuildNumber));
}

}  // namespace vorelune
