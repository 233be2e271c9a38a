/*
 * Ties the playback interface to HTTP: one GET whose answer becomes either a ResumeInfo or an
 * empty optional.
 */
#pragma once

#include <memory>

#include "core/api/clients/playback_client.h"
#include "core/http/http_client.h"

namespace vorelune {

// PlaybackClient over the shared HTTP client.
class HttpPlaybackClient final : public PlaybackClient {
public:
    explicit HttpPlaybackClient(std::shared_ptr<HttpClient> client);

    QCoro::Task<std::optional<ResumeInfo>> getResumeActive() override;

private:
    std::shared_ptr<HttpClient> client_;
};

}  // namespace vorelune
