#pragma once

#include <QString>

namespace vorelune {

// The folders the app writes to: its own configuration, cache and temporary
// folders under the user's standard locations.
class FileLocations {
public:
    // Creates the folders; throws when one cannot be created.
    static FileLocations resolve();

    const QString& configDir() const { return configDir_; }
    const QString& cacheDir() const { return cacheDir_; }
    const QString& tempDir() const { return tempDir_; }

private:
    QString configDir_;
    QString cacheDir_;
    QString tempDir_;
};

}  // namespace vorelune
