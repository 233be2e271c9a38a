/*
 * Fetches the account's resume record by passing the request on to the playback client, whose
 * exceptions reach the caller unchanged.
 */
#include "core/audio/playback_repository.h"

#include "core/api/providers/playback_client_provider.h"

namespace vorelune {

PlaybackRepository::PlaybackRepository(std::shared_ptr<PlaybackClient> client)
    : client_(std::move(client)) {}

QCoro::Task<std::optional<ResumeInfo>> PlaybackRepository::getResumeActive() {
    // Held here: the repository may be dropped while the request runs.
    std::shared_ptr<PlaybackClient> client = client_;
    co_return co_await client->getResumeActive();
}

const di::Provider<std::shared_ptr<PlaybackRepository>> playbackRepositoryProvider{
    [](di::Ref& ref) {
        // Watching the client builds a new repository when it changes; a request already running
        // finishes on the client it holds.
        return std::make_shared<PlaybackRepository>(ref.watch(playbackClientProvider));
    },
    {.name = "playbackRepositoryProvider", .autoDispose = true}};

}  // namespace vorelune
