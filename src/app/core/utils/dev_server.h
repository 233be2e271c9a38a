#pragma once

#include <QString>

namespace vorelune {

// Whether a server URL designates a development server: its host is the
// development host of the build, "localhost" or "127.0.0.1".
bool isDevServer(const QString& serverUrl);

}  // namespace vorelune
