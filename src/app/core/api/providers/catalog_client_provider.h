/*
 * Offers the catalog client through the container as its CatalogClient interface, backed by an
 * HttpCatalogClient on the shared HTTP client, so users need not name the implementation.
 */
#pragma once

#include <memory>

#include "core/api/clients/catalog_client.h"
#include "core/api/clients/http_catalog_client.h"
#include "core/api/http_client_provider.h"
#include "core/di/provider.h"

namespace vorelune {

// Rebuilt with the shared HTTP client.
inline const di::Provider<std::shared_ptr<CatalogClient>> catalogClientProvider{
    [](di::Ref& ref) -> std::shared_ptr<CatalogClient> {
        return std::make_shared<HttpCatalogClient>(ref.watch(httpClientProvider));
    },
    {.name = "catalogClientProvider"}};

}  // namespace vorelune
