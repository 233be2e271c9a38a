#pragma once

#include <qcoro/qcorotask.h>

#include <optional>

#include "core/models/resume_info.h"

namespace vorelune {

// Where the account last stopped listening. Failures as for CatalogClient.
class PlaybackClient {
public:
    virtual ~PlaybackClient() = default;

    // None when the server has no record (its answer is null).
    virtual QCoro::Task<std::optional<ResumeInfo>> getResumeActive() = 0;
};

}  // namespace vorelune
