/*
 * Makes an HttpLibraryClient on top of the shared HTTP client and hands it out as a LibraryClient,
 * which keeps code that asks for it independent of HTTP.
 */
#pragma once

#include <memory>

#include "core/api/clients/http_library_client.h"
#include "core/api/clients/library_client.h"
#include "core/api/http_client_provider.h"
#include "core/di/provider.h"

namespace vorelune {

// Rebuilt with the shared HTTP client.
inline const di::Provider<std::shared_ptr<LibraryClient>> libraryClientProvider{
    [](di::Ref& ref) -> std::shared_ptr<LibraryClient> {
        return std::make_shared<HttpLibraryClient>(ref.watch(httpClientProvider));
    },
    {.name = "libraryClientProvider"}};

}  // namespace vorelune
