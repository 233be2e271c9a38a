/*
 * Builds the messages of the store's two errors; the type error names the key and the expected
 * kind, not the value found.
 */
#include "core/settings/preferences_store.h"

namespace vorelune {

PreferenceTypeError::PreferenceTypeError(const QString& key, const char* expected)
    : std::runtime_error(QStringLiteral("preference '%1' does not hold %2")
                             .arg(key, QLatin1String(expected))
                             .toStdString()),
      key_(key) {}

PreferencesWriteError::PreferencesWriteError(const QString& message)
    : std::runtime_error(message.toStdString()) {}

}  // namespace vorelune
