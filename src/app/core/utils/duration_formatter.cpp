/*
 * Formats durations as minutes and seconds, with one shared implementation for both argument
 * types.
 */
#include "core/utils/duration_formatter.h"

namespace vorelune {

QString formatDuration(std::chrono::milliseconds duration) {
    const qint64 minutes = std::chrono::duration_cast<std::chrono::minutes>(duration).count();
    // Whole seconds less the whole minutes: 125 000 ms gives 125 - 60 * 2 = 5, shown as "2:05".
    const qint64 seconds =
        std::chrono::duration_cast<std::chrono::seconds>(duration).count() - 60 * minutes;
    return QStringLiteral("%1:%2").arg(minutes).arg(seconds, 2, 10, QLatin1Char('0'));
}

QString formatMs(qint64 milliseconds) {
    return formatDuration(std::chrono::milliseconds(milliseconds));
}

}  // namespace vorelune
