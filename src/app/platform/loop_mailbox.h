#pragma once

#include <QObject>
#include <functional>
#include <mutex>

namespace vorelune {

// Lets other threads (mpv's) queue work onto the event loop through an object
// that lives there, for as long as that object lives: its owner closes the
// mailbox before destroying it, and posts that come later are dropped. Work
// already queued runs only while the object lives (Qt drops it with the
// object).
class LoopMailbox {
public:
    explicit LoopMailbox(QObject* target) : target_(target) {}

    // False when the mailbox is closed: the work was not queued.
    bool post(std::function<void()> work);
    void close();
    // Whether the caller runs on the target's thread (not after close()).
    bool onLoopThread() const;

private:
    mutable std::mutex mutex_;
    QObject* target_;
};

}  // namespace vorelune
