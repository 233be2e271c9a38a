#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "core/di/provider.h"
#include "core/di/state_provider.h"

namespace vorelune {

// The stored access token, read when built; re-read only after an
// invalidation (sign-in, refresh, sign-out). Changing value rebuilds the
// router and the session keep-alive.
extern const di::Provider<std::optional<QString>> authTokenProvider;

// True while the user must sign in again; the router then shows the login screen.
extern const di::StateProvider<bool> requireLoginProvider;

// A callback that raises requireLoginProvider in the container of `ref`. It
// may be called long after that build (a request that ends late) and does
// nothing once the container is gone.
std::function<void()> loginRequiredCallback(di::Ref& ref);

}  // namespace vorelune
