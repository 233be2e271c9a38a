#pragma once

#include <QMetaType>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <chrono>
#include <optional>

namespace vorelune {

// One entry of the play queue as the player and the screens see it.
struct MediaItem {
    // Every member has an initialiser, so that designated initialisers may
    // leave some out.
    // The track id.
    QString id{};
    QString title{};
    QString album{};
    QString artist{};
    std::optional<std::chrono::milliseconds> duration{};
    std::optional<QUrl> artUri{};
    bool playable = true;
    // The raw cover references of the track ("coverFile", "coverUrl"), for
    // views that draw the artwork themselves.
    QVariantMap extras{};

    friend bool operator==(const MediaItem&, const MediaItem&) = default;
};

}  // namespace vorelune

Q_DECLARE_METATYPE(vorelune::MediaItem)
