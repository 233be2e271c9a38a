/*
 * Runs each credential-store operation as a QtKeychain job inside a coroutine. An operation builds
 * its job with makeJob, which sets the common options, awaits it through JobAwaiter and then reads
 * the outcome from the job itself. Failures leave as KeychainError, except a missing entry, which
 * is an ordinary result when reading or removing.
 */
#include "platform/keychain_system.h"

#include <qt6keychain/keychain.h>

#include <memory>

namespace vorelune {

namespace {

// Starts a job and resumes the coroutine when it has finished. The job deletes
// itself later (auto-delete), so its results are still readable on resumption.
// A backend that fails inside start() emits at once: then there is nothing to
// wait for.
struct JobAwaiter {
    QKeychain::Job* job;

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> handle) {
        // The callback can run after this function has returned, so the phase is shared with it
        // instead of being a plain local. It tells a finish inside start(), where the callback
        // must not resume the coroutine, from one after suspension.
        enum class Phase { starting, suspended, finishedEarly };
        auto phase = std::make_shared<Phase>(Phase::starting);
        QObject::connect(job, &QKeychain::Job::finished, job, [phase, handle](QKeychain::Job*) {
            if (*phase == Phase::suspended) {
                handle.resume();
            } else {
                *phase = Phase::finishedEarly;
            }
        });
        job->start();
        // Returning false lets the coroutine continue at once, without handle.resume().
        if (*phase == Phase::finishedEarly) {
            return false;
        }
        *phase = Phase::suspended;
        return true;
    }
    void await_resume() const noexcept {}
};

KeychainError jobError(const QKeychain::Job& job) {
    return KeychainError(QStringLiteral("credential store: %1 (%2)")
                             .arg(job.errorString())
                             .arg(static_cast<int>(job.error())));
}

template <typename Job>
Job* makeJob(const QString& service, const QString& key) {
    auto* job = new Job(service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

}  // namespace

SystemKeychain::SystemKeychain(QString service) : service_(std::move(service)) {}

QCoro::Task<std::optional<QString>> SystemKeychain::read(QString key) {
    auto* job = makeJob<QKeychain::ReadPasswordJob>(service_, key);
    co_await JobAwaiter{job};
    // The result must be taken before control returns to the event loop, because the job's
    // deferred deletion happens there.
    switch (job->error()) {
        case QKeychain::NoError:
            co_return job->textData();
        case QKeychain::EntryNotFound:
            co_return std::nullopt;
        default:
            throw jobError(*job);
    }
}

QCoro::Task<> SystemKeychain::write(QString key, QString value) {
    auto* job = makeJob<QKeychain::WritePasswordJob>(service_, key);
    job->setTextData(value);
    co_await JobAwaiter{job};
    if (job->error() != QKeychain::NoError) {
        throw jobError(*job);
    }
}

QCoro::Task<> SystemKeychain::remove(QString key) {
    auto* job = makeJob<QKeychain::DeletePasswordJob>(service_, key);
    co_await JobAwaiter{job};
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
        throw jobError(*job);
    }
}

}  // namespace vorelune
