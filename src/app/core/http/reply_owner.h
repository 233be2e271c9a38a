#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <coroutine>
#include <memory>

namespace vorelune {

// Aborts `reply` from the event loop. Aborting is synchronous in Qt: it emits
// finished() at once, which resumes whatever awaits the reply inside the
// caller. Called from one of the reply's own signals, or from code that the
// reply's end would resume, that is a re-entry; from the event loop it is not.
void abortReplyLater(QNetworkReply* reply);

// One QNetworkReply and every connection made to it, owned together, usually
// by the coroutine frame that sent the request.
//
// Qt may signal a reply again after the code that awaited it is done: a reply
// read from the disk cache that is aborted before its queued start runs
// reports finished() a second time when that start comes. A connection left
// behind then calls into a coroutine frame or an object that is gone. So:
//  - every connection to the reply uses context() as its context object, and
//    ends with the owner;
//  - finished() is awaited through such a connection, at most once; never
//    with QCoro's own awaiter of a reply, which stays connected for good;
//  - the owner's end aborts a reply that is still running and deletes it
//    from the event loop.
class ReplyOwner {
public:
    explicit ReplyOwner(QNetworkReply* reply);
    ~ReplyOwner();
    ReplyOwner(const ReplyOwner&) = delete;
    ReplyOwner& operator=(const ReplyOwner&) = delete;

    // Null once Qt deleted the reply (with its network manager).
    QNetworkReply* get() const { return reply_.data(); }
    QNetworkReply* operator->() const { return reply_.data(); }
    QNetworkReply& operator*() const { return *reply_; }
    // The context object of every connection to the reply.
    QObject* context() const { return context_.get(); }

    struct FinishedAwaiter {
        QPointer<QNetworkReply> reply;
        QObject* context;
        bool await_ready() const noexcept { return !reply || reply->isFinished(); }
        void await_suspend(std::coroutine_handle<> waiting) const;
        void await_resume() const noexcept {}
    };
    // `co_await owner.finished()` resumes once the reply has finished (at
    // once when it already has).
    FinishedAwaiter finished() const { return {reply_, context_.get()}; }

    // abortReplyLater() for this reply.
    void abortLater() const { abortReplyLater(reply_.data()); }

private:
    QPointer<QNetworkReply> reply_;
    std::unique_ptr<QObject> context_ = std::make_unique<QObject>();
};

}  // namespace vorelune
