#pragma once

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/api/clients/playback_client.h"
#include "core/di/provider.h"
#include "core/models/resume_info.h"

namespace vorelune {

// The account's playback record on the server.
class PlaybackRepository {
public:
    explicit PlaybackRepository(std::shared_ptr<PlaybackClient> client);

    // Where the account last stopped, or none when the server has no record.
    // Failures are the HTTP client's.
    QCoro::Task<std::optional<ResumeInfo>> getResumeActive();

private:
    std::shared_ptr<PlaybackClient> client_;
};

// Dropped when nothing uses it.
extern const di::Provider<std::shared_ptr<PlaybackRepository>> playbackRepositoryProvider;

}  // namespace vorelune
