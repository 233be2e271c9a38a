#pragma once

#include <QString>
#include <QVariantMap>
#include <chrono>

namespace vorelune::player_texts {

// Shared by both players.
inline QString playPauseLabel(bool playing) {
    return playing ? QStringLiteral("Mettre en pause") : QStringLiteral("Lire");
}
inline QString playPauseIcon(bool playing) {
    return playing ? QStringLiteral("pause") : QStringLiteral("play");
}

// A raw cover reference of an item's extras ("coverFile", "coverUrl"), empty
// when absent.
inline QString extraText(const QVariantMap& extras, const char* key) {
    const QVariant value = extras.value(QString::fromLatin1(key));
    return value.isNull() ? QString() : value.toString();
}

}  // namespace vorelune::player_texts
