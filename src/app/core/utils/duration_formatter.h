#pragma once

#include <QString>
#include <QtGlobal>
#include <chrono>

namespace vorelune {

// The one duration format: total minutes (not wrapped at 60), ":", and the
// seconds on two digits, both truncated: 65 400 ms -> "1:05", 3 723 000 ms ->
// "62:03".
QString formatDuration(std::chrono::milliseconds duration);
QString formatMs(qint64 milliseconds);

}  // namespace vorelune
