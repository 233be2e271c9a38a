#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/api/http_client_provider.h"
#include "core/di/provider.h"
#include "core/http/http_client.h"
#include "core/models/bootstrap_config.h"
#include "core/utils/clock.h"
#include "core/utils/clock_provider.h"

namespace vorelune {

// Loads the server's bootstrap document and remembers the last one read, which
// stands in (or the default document) while the server only answers with a
// gateway error (502, 503, 504).
//
// The calls hold what they need themselves, so a fetch still ends well if the
// repository is replaced (a new shared client) while it waits.
class BootstrapRepository {
public:
    static inline const QString kBootstrapPath = QStringLiteral("/api/vorelune/apps/v2/bootstrap");
    static constexpr int kMaxAttempts = 3;
    // The wait after attempt n is n times this.
    static constexpr std::chrono::milliseconds kRetryStep{250};

    BootstrapRepository(std::shared_ptr<HttpClient> client, std::shared_ptr<Clock> clock);

    // The document; the last one (or the default) after gateway errors. Any
    // other failure reaches the caller unchanged: HttpFailure, ResponseTypeError
    // for an answer that is not an object, RecordFormatError for a member of
    // the wrong type.
    QCoro::Task<BootstrapConfig> fetch() const;

    // Runs `call` up to three times while it fails with a gateway status,
    // waiting 250 ms, then 500 ms; the last failure, and any other, is rethrown.
    QCoro::Task<Json> _withTransientRetry(std::function<QCoro::Task<Json>()> call) const;

    // The last document read successfully, if any.
    std::optional<BootstrapConfig> lastConfig() const { return *last_; }

    // 502, 503 or 504.
    static bool isTransientStatus(int status);

private:
    std::shared_ptr<HttpClient> client_;
    std::shared_ptr<Clock> clock_;
    std::shared_ptr<std::optional<BootstrapConfig>> last_;
};

// Rebuilt with the shared client; a new repository has no last document.
inline const di::Provider<std::shared_ptr<BootstrapRepository>> bootstrapRepositoryProvider{
    [](di::Ref& ref) {
        return std::make_shared<BootstrapRepository>(ref.watch(httpClientProvider),
                                                     ref.watch(clockProvider));
    },
    {.name = "bootstrapRepositoryProvider"}};

}  // namespace vorelune
