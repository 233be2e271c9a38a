#pragma once

#include <variant>

#include "core/di/provider.h"

namespace vorelune {

// Puts the account's last track back in the player, at its position and
// playing or paused as it was, once a session exists and nothing has been
// loaded in this run. Rebuilt on every change of the stored access token;
// each build with a token schedules one attempt on the event loop, whose
// failures are ignored. The root watches it for the whole run.
extern const di::Provider<std::monostate> sessionReconnectProvider;

}  // namespace vorelune
