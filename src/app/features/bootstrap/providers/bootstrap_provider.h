#pragma once

#include "core/di/future_provider.h"
#include "core/models/bootstrap_config.h"

namespace vorelune {

// The server's bootstrap document, loaded once and kept: fetched again when
// invalidated (the splash screen's retry, a new sign-in) or when the shared
// client, and so the repository, is rebuilt. Defined next to the repository,
// so that its users do not compile the HTTP client's headers.
extern const di::FutureProvider<BootstrapConfig> bootstrapProvider;

}  // namespace vorelune
