#pragma once

#include <variant>

#include "core/di/provider.h"

namespace vorelune {

// Tells the listener why a play command failed once its retries are spent
// ("Lecture impossible : …"), on the window's snack bar, whichever screen
// sent the command. The root watches it for the whole run.
extern const di::Provider<std::monostate> playbackFailureNoticeProvider;

}  // namespace vorelune
