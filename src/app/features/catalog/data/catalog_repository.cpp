#include "features/catalog/data/catalog_repository.h"

#include "core/api/providers/catalog_client_provider.h"
#include "core/di/errors.h"
#include "core/di/ref.h"
#include "core/utils/clock_provider.h"

namespace vorelune {

namespace {

QCoro::Task<TrackLyrics> fetchLyrics(std::shared_ptr<CatalogClient> client,
                                     std::shared_ptr<Clock> clock, QString trackId) {
    // A named local: GCC 12 mishandles a lambda temporary that owns something
    // inside a co_await expression.
    std::function<QCoro::Task<TrackLyrics>()> call = [client, trackId] {
        return client->getLyrics(trackId);
    };
    co_return co_await CatalogRepository::_withTransientRetry(std::move(clock), std::move(call));
}

}  // namespace

CatalogRepository::CatalogRepository(ClientLookup client, std::shared_ptr<Clock> clock)
    : client_(std::move(client)), clock_(std::move(clock)) {}

QCoro::Task<TrackLyrics> CatalogRepository::getLyrics(QString trackId) const {
    return fetchLyrics(client_(), clock_, std::move(trackId));
}

bool CatalogRepository::isTransient(const HttpFailure& failure) {
    const int status = failure.statusCode();
    return failure.response() && (status == 502 || status == 503 || status == 504);
}

const di::Provider<std::shared_ptr<CatalogRepository>> catalogRepositoryProvider{
    [](di::Ref& ref) {
        // The Ref of this build may be freed once the repository is replaced,
        // while a screen still holds the old one: check before touching it.
        CatalogRepository::ClientLookup client = [&ref, alive = ref.alive()] {
            if (!alive) {
                throw di::ProviderDisposedError("catalogRepositoryProvider");
            }
            return ref.read(catalogClientProvider);
        };
        return std::make_shared<CatalogRepository>(std::move(client), ref.watch(clockProvider));
    },
    {.name = "catalogRepositoryProvider", .autoDispose = true}};

}  // namespace vorelune
