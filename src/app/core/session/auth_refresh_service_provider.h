#pragma once

#include <memory>

#include "core/di/provider.h"
#include "core/session/auth_refresh_service.h"

namespace vorelune {

std::shared_ptr<AuthRefreshService> createAuthRefreshService(di::Ref& ref);

// The one refresh service of the app. Every token it stores invalidates
// authTokenProvider.
inline const di::Provider<std::shared_ptr<AuthRefreshService>> authRefreshServiceProvider{
    [](di::Ref& ref) { return createAuthRefreshService(ref); },
    {.name = "authRefreshServiceProvider"}};

}  // namespace vorelune
