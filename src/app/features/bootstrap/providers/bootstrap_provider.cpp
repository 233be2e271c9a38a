/*
 * Supplies the fetch behind the bootstrap provider.
 */
#include "features/bootstrap/providers/bootstrap_provider.h"

#include <qcoro/qcorotask.h>

#include <memory>

#include "features/bootstrap/data/bootstrap_repository.h"

namespace vorelune {

const di::FutureProvider<BootstrapConfig> bootstrapProvider{
    [](di::Ref& ref) -> QCoro::Task<BootstrapConfig> {
        const std::shared_ptr<BootstrapRepository> repository =
            ref.watch(bootstrapRepositoryProvider);
        // The coroutine frame holds the repository pointer, so the object lasts until the fetch
        // ends even if its provider is rebuilt.
        co_return co_await repository->fetch();
    },
    {.name = "bootstrapProvider"}};

}  // namespace vorelune
