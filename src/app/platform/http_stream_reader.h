#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QUrl>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "core/audio/audio_engine.h"

namespace vorelune {

class CancelToken;
class HttpClient;
class HttpHeaders;
class LoopMailbox;
class StreamValve;

// Why a stream stopped short.
struct StreamFailure {
    enum class Kind {
        Refused,      // its owner no longer wants it (never reported)
        Status,       // the server answered with an error status
        Certificate,  // the server's certificate is not trusted
        Timeout,      // the server was silent for longer than the time-out
        CutShort,     // the body ended before its announced length, or broke off
        Network,      // the server could not be reached
    };
    Kind kind = Kind::Network;
    // Kind::Status: the status.
    int status = 0;
};

// Where one request of a stream goes. Decided on the event loop each time a
// request is opened (the first one, and a ranged one after each seek), so the
// headers are those of the moment.
struct StreamTarget {
    QUrl url;
    MediaHeaders headers;
    // Called on the event loop when the stream fails; never when it is cancelled.
    std::function<void(const StreamFailure&)> onFailure;
};

// One stream's bytes, fetched by the app's HttpClient on the event loop and
// read, blocking, by another thread (one of mpv's).
//
// The two meet under one mutex: the event loop appends the body's chunks to a
// bounded queue and wakes the reader; the reader takes bytes out and, once the
// queue has drained to half, asks the event loop to let more in. While the
// queue is full the request's StreamValve is held, so Qt's bounded read buffer
// fills and TCP holds the server back: at most bufferBytes plus Qt's buffer
// sit in memory, whatever the length of the body.
//
// Every wait ends when the stream is cancelled (from any thread, never
// blocking), fails, or gets what it waits for; time-outs are the request's.
class HttpStreamReader : public std::enable_shared_from_this<HttpStreamReader> {
    struct Passkey {};

public:
    struct Options {
        std::shared_ptr<HttpClient> client;
        // On the event loop; none: the stream is no longer wanted.
        std::function<std::optional<StreamTarget>()> target;
        // High-water mark of the queue.
        qint64 bufferBytes = 2 * 1024 * 1024;
    };

    static std::shared_ptr<HttpStreamReader> create(Options options,
                                                    std::shared_ptr<LoopMailbox> loop);
    HttpStreamReader(Passkey, Options options, std::shared_ptr<LoopMailbox> loop);
    ~HttpStreamReader();
    HttpStreamReader(const HttpStreamReader&) = delete;
    HttpStreamReader& operator=(const HttpStreamReader&) = delete;

    // Blocking, never on the event loop's thread.
    // Requests the body and waits for the answer's head: false when it failed.
    bool open();
    // Up to `size` bytes; 0 at the end of the body; -1 on failure or cancel.
    qint64 read(char* data, qint64 size);
    // Moves to `offset`: within what is queued, or a little ahead of it, the
    // current request goes on; anywhere else a ranged request replaces it.
    // Returns the offset, or -1.
    qint64 seek(qint64 offset);
    // The whole body's length, or -1 while unknown.
    qint64 size() const;

    // Any thread; returns at once. Every wait ends, the request stops.
    void cancel();

    std::optional<StreamFailure> failure() const;
    // The most bytes ever queued at once.
    qint64 peakQueuedBytes() const;

private:
    // Event loop.
    void startRequest(quint64 generation, qint64 offset);
    QCoro::Task<> fetch(quint64 generation, qint64 offset, StreamTarget target);
    void onHead(quint64 generation, qint64 offset, int status, const HttpHeaders& headers);
    void onChunk(quint64 generation, const QByteArray& chunk, StreamValve& valve);
    void releaseValve(quint64 generation);
    void stopRequest();

    // With mutex_ held.
    void dropQueued(qint64 bytes);
    void clearQueue();
    bool requestFrom(qint64 offset);
    void maybeRelease();

    const Options options_;
    const std::shared_ptr<LoopMailbox> loop_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    // Under mutex_. The queue holds the bytes [readPos_, readPos_ + queued_).
    std::deque<QByteArray> chunks_;
    qsizetype frontOffset_ = 0;
    qint64 queued_ = 0;
    qint64 peakQueued_ = 0;
    qint64 readPos_ = 0;
    // The next byte the current request delivers, and where its body ends (-1: unknown).
    qint64 fetchPos_ = 0;
    qint64 fetchEnd_ = -1;
    qint64 size_ = -1;
    // One per request: chunks of a request that was replaced are dropped.
    quint64 generation_ = 0;
    bool headKnown_ = false;
    bool bodyDone_ = false;
    bool held_ = false;
    bool cancelled_ = false;
    std::optional<StreamFailure> failure_;

    // Event loop only.
    std::shared_ptr<CancelToken> token_;
    std::shared_ptr<StreamValve> valve_;
    quint64 valveGeneration_ = 0;
};

}  // namespace vorelune
