/*
 * Aborts, awaits and disposes of a QNetworkReply, with the wait bound to a context object that is
 * destroyed before the reply is aborted.
 */
#include "core/http/reply_owner.h"

namespace vorelune {

void abortReplyLater(QNetworkReply* reply) {
    if (!reply) {
        return;
    }
    QMetaObject::invokeMethod(
        reply,
        [target = QPointer<QNetworkReply>(reply)] {
            // The reply may finish or be deleted between the queueing and this call, so both are
            // checked here.
            if (target && !target->isFinished()) {
                target->abort();
            }
        },
        Qt::QueuedConnection);
}

ReplyOwner::ReplyOwner(QNetworkReply* reply) : reply_(reply) {}

ReplyOwner::~ReplyOwner() {
    // Our connections go first, so that nothing of ours hears the abort.
    context_.reset();
    if (QNetworkReply* reply = reply_.data()) {
        if (!reply->isFinished()) {
            reply->abort();
        }
        // The owner can end inside one of the reply's own signals, where a direct delete would
        // destroy an object that is still emitting.
        reply->deleteLater();
    }
}

// Qt removes a single-shot connection before it calls the lambda, so a second finished() cannot
// resume the coroutine again.
void ReplyOwner::FinishedAwaiter::await_suspend(std::coroutine_handle<> waiting) const {
    QObject::connect(
        reply.data(), &QNetworkReply::finished, context, [waiting] { waiting.resume(); },
        Qt::SingleShotConnection);
}

}  // namespace vorelune
