/*
 * Turns an HTTP body that arrives in chunks on the event loop into a blocking, seekable byte
 * source for another thread. The reading side posts startRequest to the loop; fetch runs the
 * request, onHead and onChunk record positions and fill the queue, and read drains it. Positions,
 * queue and flags are shared under one mutex: the loop wakes the reader through a condition
 * variable, and the reader answers by posting to the loop. Each new request raises a generation
 * number, by which late work of a replaced request recognises itself and stops. Call open before
 * read, since it issues the first request.
 */
#include "platform/http_stream_reader.h"

#include <QLoggingCategory>
#include <algorithm>
#include <cstring>

#include "core/http/cancel_token.h"
#include "core/http/http_client.h"
#include "core/http/http_failure.h"
#include "core/http/stream_valve.h"
#include "platform/loop_mailbox.h"

Q_DECLARE_LOGGING_CATEGORY(lcAudio)

namespace vorelune {

namespace {

// A seek this far past the queue waits for the current request to get there
// rather than opening another one.
constexpr qint64 kSkipAhead = 256 * 1024;

struct ContentRange {
    qint64 first = -1;
    qint64 last = -1;
    qint64 total = -1;
};

// "bytes first-last/total" (total may be "*").
std::optional<ContentRange> parseContentRange(const QByteArray& value) {
    const QByteArray text = value.trimmed();
    if (!text.startsWith("bytes ")) {
        return std::nullopt;
    }
    const qsizetype slash = text.indexOf('/');
    const qsizetype dash = text.indexOf('-');
    if (slash < 0 || dash < 0 || dash > slash) {
        return std::nullopt;
    }
    ContentRange range;
    bool ok = false;
    range.first = text.mid(6, dash - 6).trimmed().toLongLong(&ok);
    if (!ok) {
        return std::nullopt;
    }
    range.last = text.mid(dash + 1, slash - dash - 1).trimmed().toLongLong(&ok);
    if (!ok || range.last < range.first) {
        return std::nullopt;
    }
    const QByteArray total = text.mid(slash + 1).trimmed();
    if (total != "*") {
        range.total = total.toLongLong(&ok);
        if (!ok) {
            return std::nullopt;
        }
    }
    return range;
}

// Thrown from the head handler: the answer cannot continue the stream.
struct UnusableAnswer : std::exception {
    const char* what() const noexcept override { return "unusable ranged answer"; }
};

}  // namespace

// The shared_from_this calls in cancel, requestFrom, maybeRelease and fetch need an owning
// shared_ptr, which make_shared provides.
std::shared_ptr<HttpStreamReader> HttpStreamReader::create(Options options,
                                                           std::shared_ptr<LoopMailbox> loop) {
    return std::make_shared<HttpStreamReader>(Passkey{}, std::move(options), std::move(loop));
}

HttpStreamReader::HttpStreamReader(Passkey, Options options, std::shared_ptr<LoopMailbox> loop)
    : options_(std::move(options)), loop_(std::move(loop)) {}

HttpStreamReader::~HttpStreamReader() = default;

bool HttpStreamReader::open() {
    std::unique_lock lock(mutex_);
    if (!requestFrom(0)) {
        return false;
    }
    // Waiting releases the mutex, which onHead needs to record the answer. A failure or a cancel
    // ends the wait as well, so open cannot hang on a refused target.
    changed_.wait(lock, [this] { return headKnown_ || failure_ || cancelled_; });
    return headKnown_ && !failure_ && !cancelled_;
}

qint64 HttpStreamReader::read(char* data, qint64 size) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (cancelled_) {
            return -1;
        }
        // Queued bytes are handed out before failure_ is looked at, so whatever arrived before a
        // connection broke still reaches the caller.
        if (queued_ > 0) {
            qint64 copied = 0;
            while (copied < size && !chunks_.empty()) {
                // dropQueued pops a chunk that is used up, which ends this reference, so the front
                // is looked up anew on each turn. With 1000 bytes left in the front chunk and 4096
                // wanted, 1000 are copied and the next chunk follows.
                const QByteArray& front = chunks_.front();
                const qint64 n = std::min<qint64>(size - copied, front.size() - frontOffset_);
                std::memcpy(data + copied, front.constData() + frontOffset_, size_t(n));
                copied += n;
                dropQueued(n);
            }
            maybeRelease();
            return copied;
        }
        if (failure_) {
            return -1;
        }
        // The end is either the known size, or, when no size was announced, the point where the
        // body finished and its delivered bytes have been read.
        if ((size_ >= 0 && readPos_ >= size_) || (bodyDone_ && readPos_ >= fetchPos_)) {
            return 0;
        }
        changed_.wait(lock);
    }
}

qint64 HttpStreamReader::seek(qint64 offset) {
    std::unique_lock lock(mutex_);
    if (cancelled_ || failure_ || offset < 0 || (size_ >= 0 && offset > size_)) {
        return -1;
    }
    const qint64 queuedEnd = readPos_ + queued_;
    // With readPos_ 1000 and 500 bytes queued, a seek to 1200 drops 200 bytes, keeps the other 300
    // and needs no new request.
    if (offset >= readPos_ && offset <= queuedEnd) {
        dropQueued(offset - readPos_);
        maybeRelease();
        return offset;
    }
    // With the queue ending at 1000, a seek to 200000 is 199000 bytes ahead, within kSkipAhead
    // (262144), so the running request goes on and onChunk discards the gap. A seek to 300000
    // opens a ranged request instead.
    const bool reachable = offset > queuedEnd && offset - queuedEnd <= kSkipAhead && !bodyDone_ &&
                           (fetchEnd_ < 0 || offset < fetchEnd_);
    clearQueue();
    readPos_ = offset;
    if (reachable || (size_ >= 0 && offset == size_)) {
        // The current request delivers up to here, or nothing is left to read.
        maybeRelease();
        return offset;
    }
    return requestFrom(offset) ? offset : -1;
}

qint64 HttpStreamReader::size() const {
    std::lock_guard lock(mutex_);
    return size_;
}

void HttpStreamReader::cancel() {
    {
        std::lock_guard lock(mutex_);
        if (cancelled_) {
            return;
        }
        // read tests this flag before the queue, so bytes still queued are not delivered after a
        // cancel.
        cancelled_ = true;
        clearQueue();
    }
    changed_.notify_all();
    // token_ and valve_ are touched on the event loop only, so another thread has to post the
    // stop. The captured shared_ptr keeps the reader alive until the stop has run.
    if (loop_->onLoopThread()) {
        stopRequest();
    } else {
        loop_->post([self = shared_from_this()] { self->stopRequest(); });
    }
}

std::optional<StreamFailure> HttpStreamReader::failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

qint64 HttpStreamReader::peakQueuedBytes() const {
    std::lock_guard lock(mutex_);
    return peakQueued_;
}

// Moves the read position on; bytes must not exceed queued_. Dropping 700 from chunks of 500 and
// 400 pops the first and leaves frontOffset_ at 200 in the second.
void HttpStreamReader::dropQueued(qint64 bytes) {
    readPos_ += bytes;
    queued_ -= bytes;
    while (bytes > 0 && !chunks_.empty()) {
        const qint64 left = chunks_.front().size() - frontOffset_;
        if (bytes < left) {
            frontOffset_ += bytes;
            return;
        }
        bytes -= left;
        chunks_.pop_front();
        frontOffset_ = 0;
    }
}

void HttpStreamReader::clearQueue() {
    chunks_.clear();
    frontOffset_ = 0;
    queued_ = 0;
}

// Raising the generation first makes callbacks of the previous request drop their data from here
// on. held_ is cleared because the new request gets a valve of its own. When the loop takes no
// more work the stream counts as cancelled, so later reads return -1 instead of waiting for an
// answer.
bool HttpStreamReader::requestFrom(qint64 offset) {
    const quint64 generation = ++generation_;
    fetchPos_ = offset;
    fetchEnd_ = -1;
    bodyDone_ = false;
    held_ = false;
    const bool posted = loop_->post([self = shared_from_this(), generation, offset] {
        self->startRequest(generation, offset);
    });
    if (!posted) {
        // The engine is going away.
        cancelled_ = true;
    }
    return posted;
}

// The gap between the two marks avoids switching the valve on every read: with the default 2 MiB
// buffer it is held at 2 MiB and released at 1 MiB.
void HttpStreamReader::maybeRelease() {
    if (held_ && queued_ <= options_.bufferBytes / 2) {
        held_ = false;
        loop_->post([self = shared_from_this(), generation = generation_] {
            self->releaseValve(generation);
        });
    }
}

void HttpStreamReader::releaseValve(quint64 generation) {
    {
        std::lock_guard lock(mutex_);
        // Between the post and this call onChunk may have filled the queue and held the valve
        // again; that newer hold must stand.
        if (generation != generation_ || held_) {
            return;
        }
    }
    if (valve_ && valveGeneration_ == generation) {
        valve_->release();
    }
}

void HttpStreamReader::startRequest(quint64 generation, qint64 offset) {
    {
        std::lock_guard lock(mutex_);
        // After several quick seeks only the start that carries the latest generation goes
        // through.
        if (cancelled_ || generation != generation_) {
            return;
        }
    }
    stopRequest();
    // Called without the mutex, because the callback may call cancel, which locks it.
    std::optional<StreamTarget> target = options_.target ? options_.target() : std::nullopt;
    {
        std::lock_guard lock(mutex_);
        // Asking for the target may have cancelled this stream.
        if (cancelled_ || generation != generation_) {
            return;
        }
        if (!target) {
            failure_ = StreamFailure{StreamFailure::Kind::Refused};
        }
    }
    if (!target) {
        changed_.notify_all();
        return;
    }
    fetch(generation, offset, std::move(*target));
}

QCoro::Task<> HttpStreamReader::fetch(quint64 generation, qint64 offset, StreamTarget target) {
    // Keeps this reader alive until the request is over.
    const std::shared_ptr<HttpStreamReader> self = shared_from_this();
    const std::shared_ptr<HttpClient> client = options_.client;
    // Token and valve are made per request, so stopping or holding one request cannot touch the
    // next.
    token_ = std::make_shared<CancelToken>();
    valve_ = std::make_shared<StreamValve>();
    valveGeneration_ = generation;

    RequestOptions request("GET", target.url.toString(QUrl::FullyEncoded));
    for (const auto& [name, value] : target.headers) {
        request.headers.add(name, value);
    }
    // Offsets count the bytes as stored: no transfer compression.
    request.headers.set("Accept-Encoding", "identity");
    // Offset 500 sends "bytes=500-", open to the end of the body; from 0 a plain request is
    // enough.
    if (offset > 0) {
        request.headers.set("Range", "bytes=" + QByteArray::number(offset) + '-');
    }
    request.responseType = ResponseType::Stream;
    // 200 is accepted for a ranged request too, since onHead and onChunk can skip forward through
    // a whole body.
    request.validateStatus = [](int status) { return status == 200 || status == 206; };
    request.cancelToken = token_;
    request.valve = valve_;
    request.onStreamHead = [this, generation, offset](int status, const HttpHeaders& headers) {
        onHead(generation, offset, status, headers);
    };
    // The lambda holds its own reference to the valve, because valve_ may already be reset or
    // belong to a newer request.
    request.onChunk = [this, generation, valve = valve_](const QByteArray& chunk) {
        onChunk(generation, chunk, *valve);
    };

    std::optional<StreamFailure> failure;
    bool headSeen = false;
    bool pastEnd = false;
    try {
        co_await client->request(std::move(request));
        std::lock_guard lock(mutex_);
        if (generation == generation_ && !cancelled_) {
            // A body announced as 1000 bytes that ends after 900 leaves fetchPos_ below fetchEnd_
            // and counts as cut short. With no announced end, the end of the body is accepted as
            // it comes.
            if (fetchEnd_ >= 0 && fetchPos_ < fetchEnd_) {
                failure = StreamFailure{StreamFailure::Kind::CutShort};
            } else {
                bodyDone_ = true;
            }
        }
    } catch (const HttpFailure& error) {
        {
            std::lock_guard lock(mutex_);
            // headKnown_ stays set across seeks, so a connection error after an earlier answer is
            // reported as CutShort rather than Network.
            headSeen = headKnown_ && generation == generation_;
            // A seek to the very end of a body whose length was known.
            if (error.statusCode() == 416 && size_ >= 0 && offset >= size_) {
                bodyDone_ = true;
                pastEnd = true;
            }
        }
        switch (error.kind()) {
            case HttpFailureKind::Cancel:
                break;
            case HttpFailureKind::BadCertificate:
                failure = StreamFailure{StreamFailure::Kind::Certificate};
                break;
            case HttpFailureKind::ConnectTimeout:
            case HttpFailureKind::SendTimeout:
            case HttpFailureKind::ReceiveTimeout:
                failure = StreamFailure{StreamFailure::Kind::Timeout};
                break;
            case HttpFailureKind::BadResponse:
                if (!pastEnd) {
                    failure = StreamFailure{StreamFailure::Kind::Status, error.statusCode()};
                }
                break;
            case HttpFailureKind::ConnectionError:
            case HttpFailureKind::Unknown:
                failure = StreamFailure{headSeen ? StreamFailure::Kind::CutShort
                                                 : StreamFailure::Kind::Network};
                break;
        }
        qCDebug(lcAudio) << "stream request ended:" << error.message();
    } catch (const std::exception& error) {
        qCDebug(lcAudio) << "stream request failed:" << error.what();
        failure = StreamFailure{StreamFailure::Kind::CutShort};
    }
    {
        std::lock_guard lock(mutex_);
        // A request that was replaced or cancelled reports nothing, neither to the owner nor to
        // the reader.
        if (generation != generation_ || cancelled_) {
            co_return;
        }
    }
    // The owner hears of it before mpv's thread can act on it.
    if (failure && target.onFailure) {
        // Runs without the mutex, so the callback may call back into this reader.
        target.onFailure(*failure);
    }
    {
        std::lock_guard lock(mutex_);
        // The lock was free during the callback, so a seek may have begun a newer request; the old
        // failure must not end that one.
        if (failure && !failure_ && generation == generation_) {
            failure_ = failure;
        }
    }
    changed_.notify_all();
}

void HttpStreamReader::onHead(quint64 generation, qint64 offset, int status,
                              const HttpHeaders& headers) {
    {
        std::lock_guard lock(mutex_);
        if (generation != generation_) {
            return;
        }
        bool known = false;
        const qint64 length = headers.value("Content-Length").toLongLong(&known);
        if (status == 206) {
            const auto range = parseContentRange(headers.value("Content-Range"));
            // A range that starts elsewhere than asked would leave a hole.
            if (!range || range->first > offset) {
                throw UnusableAnswer();
            }
            // A range that starts before the offset is fine: onChunk skips the difference.
            fetchPos_ = range->first;
            // The last byte in the header is inclusive: "bytes 100-199/1000" sets fetchPos_ to 100
            // and fetchEnd_ to 200.
            fetchEnd_ = range->last + 1;
            if (range->total >= 0) {
                size_ = range->total;
            }
        } else {
            // The whole body: what comes before the offset is skipped.
            fetchPos_ = 0;
            // With no readable Content-Length the end stays unknown, and only the end of the body
            // finishes the stream.
            fetchEnd_ = known ? length : -1;
            if (known) {
                size_ = length;
            }
        }
        headKnown_ = true;
    }
    changed_.notify_all();
}

void HttpStreamReader::onChunk(quint64 generation, const QByteArray& chunk, StreamValve& valve) {
    {
        std::lock_guard lock(mutex_);
        if (generation != generation_ || cancelled_) {
            return;
        }
        // The chunk's own start is kept before fetchPos_ moves on. With it at 0, readPos_ at 300
        // and an empty queue, a chunk of 1000 bytes loses its first 300 and 700 are queued.
        const qint64 at = fetchPos_;
        fetchPos_ += chunk.size();
        // Bytes before the reader's position (a seek a little ahead, or a
        // server that ignored the range) are skipped.
        const qint64 skip = std::clamp<qint64>(readPos_ + queued_ - at, 0, chunk.size());
        if (skip < chunk.size()) {
            chunks_.push_back(skip == 0 ? chunk : chunk.mid(skip));
            queued_ += chunk.size() - skip;
            peakQueued_ = std::max(peakQueued_, queued_);
        }
        // The chunk that crosses the mark is queued whole, so the queue can end up above
        // bufferBytes. held_ prevents a second hold until maybeRelease clears it.
        if (queued_ >= options_.bufferBytes && !held_) {
            held_ = true;
            valve.hold();
        }
    }
    changed_.notify_all();
}

// Event loop only. Does nothing when no request has been started or the last one was already
// stopped.
void HttpStreamReader::stopRequest() {
    if (token_) {
        token_->cancel();
    }
    token_.reset();
    valve_.reset();
}

}  // namespace vorelune
