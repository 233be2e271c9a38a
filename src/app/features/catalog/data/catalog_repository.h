#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>

#include "core/api/clients/catalog_client.h"
#include "core/di/provider.h"
#include "core/http/http_failure.h"
#include "core/models/lyrics.h"
#include "core/utils/clock.h"

namespace vorelune {

// The screens' one way to the server's catalogue. It rides out a short
// gateway outage (502, 503, 504) with a retry of its own, on top of the shared
// client's retry.
//
// Each operation asks for the current catalogue client once, when it is
// called, so a server changed in the meantime is used at once; the call then
// holds what it needs, and ends well even if the repository goes away.
class CatalogRepository {
public:
    using ClientLookup = std::function<std::shared_ptr<CatalogClient>()>;

    static constexpr int kMaxAttempts = 3;
    // The wait after attempt n is n times this.
    static constexpr std::chrono::milliseconds kRetryStep{250};

    CatalogRepository(ClientLookup client, std::shared_ptr<Clock> clock);

    // The lyrics of one track. No fallback: the failure left after the retry
    // reaches the caller unchanged.
    QCoro::Task<TrackLyrics> getLyrics(QString trackId) const;

    // Runs `action` up to three times while it fails with an answer of status
    // 502, 503 or 504, waiting 250 ms, then 500 ms. The last failure, and any
    // other (no answer, a time-out, another status, an unreadable record), is
    // rethrown unchanged.
    template <typename T>
    static QCoro::Task<T> _withTransientRetry(std::shared_ptr<Clock> clock,
                                              std::function<QCoro::Task<T>()> action) {
        for (int attempt = 1;; ++attempt) {
            try {
                T result = co_await action();
                co_return result;
            } catch (const HttpFailure& failure) {
                if (attempt >= kMaxAttempts || !isTransient(failure)) {
                    throw;
                }
            }
            co_await clock->sleep(attempt * kRetryStep);
        }
    }

    // A server answer of 502, 503 or 504.
    static bool isTransient(const HttpFailure& failure);

private:
    ClientLookup client_;
    std::shared_ptr<Clock> clock_;
};

// Lives while something watches it; a new one comes with the next watch.
extern const di::Provider<std::shared_ptr<CatalogRepository>> catalogRepositoryProvider;

}  // namespace vorelune
