#pragma once

#include <QLoggingCategory>

namespace vorelune {
// Palette and theme mode: why a source was skipped. Quiet by default.
Q_DECLARE_LOGGING_CATEGORY(lcTheme)
}  // namespace vorelune
