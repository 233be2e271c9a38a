#pragma once

#include <QString>
#include <optional>

namespace vorelune {

// What the update store offers: nothing, or a version with its artefact.
struct UpdateInfo {
    bool available = false;
    std::optional<QString> version;
    std::optional<QString> downloadUrl;
    std::optional<QString> fileName;
    std::optional<qint64> size;
    std::optional<QString> sha256;
    std::optional<QString> releaseNotes;

    friend bool operator==(const UpdateInfo&, const UpdateInfo&) = default;
};

}  // namespace vorelune
