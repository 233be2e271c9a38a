/*
 * Works out the app's folders from Qt's standard locations: configuration and cache each get a
 * vorelune subfolder that is created at once, while the temporary folder is taken as Qt reports
 * it.
 */
#include "platform/file_locations.h"

#include <QDir>
#include <QStandardPaths>
#include <stdexcept>

namespace vorelune {

namespace {
QString ensureDir(QStandardPaths::StandardLocation location) {
    const QString dir = QStandardPaths::writableLocation(location) + QStringLiteral("/vorelune");
    // mkpath also succeeds when the folder already exists, so later starts pass here too.
    if (!QDir().mkpath(dir)) {
        throw std::runtime_error("cannot create " + dir.toStdString());
    }
    return dir;
}
}  // namespace

FileLocations FileLocations::resolve() {
    FileLocations locations;
    locations.configDir_ = ensureDir(QStandardPaths::GenericConfigLocation);
    locations.cacheDir_ = ensureDir(QStandardPaths::GenericCacheLocation);
    locations.tempDir_ = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    return locations;
}

}  // namespace vorelune
