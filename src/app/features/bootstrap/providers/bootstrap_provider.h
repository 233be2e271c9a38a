#pragma once

#include <qcoro/qcorotask.h>

#include <memory>

#include "core/di/future_provider.h"
#include "core/models/bootstrap_config.h"
#include "features/bootstrap/data/bootstrap_repository.h"

namespace vorelune {

// The server's bootstrap document, loaded once and kept: fetched again when
// invalidated (the splash screen's retry, a new sign-in) or when the shared
// client, and so the repository, is rebuilt.
inline const di::FutureProvider<BootstrapConfig> bootstrapProvider{
    [](di::Ref& ref) -> QCoro::Task<BootstrapConfig> {
        const std::shared_ptr<BootstrapRepository> repository =
            ref.watch(bootstrapRepositoryProvider);
        co_return co_await repository->fetch();
    },
    {.name = "bootstrapProvider"}};

}  // namespace vorelune
