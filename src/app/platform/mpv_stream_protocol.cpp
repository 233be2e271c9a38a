/*
 * Serves mpv's stream callbacks from HttpStreamReader objects. open() turns the key in the address
 * into a Stream, whose pointer becomes the cookie that mpv passes back to the other callbacks
 * until close() frees it. The list of open streams is shared between mpv's threads and the
 * engine's, so it is touched only under the mutex, while waiting and cancelling are done outside
 * it.
 */
#include "platform/mpv_stream_protocol.h"

#include <algorithm>

namespace vorelune {

namespace {

constexpr char kScheme[] = "vorelune-stream";

std::optional<uint64_t> keyOf(const char* uri) {
    const QByteArray text(uri);
    const QByteArray prefix = QByteArray(kScheme) + "://";
    if (!text.startsWith(prefix)) {
        return std::nullopt;
    }
    bool ok = false;
    const uint64_t key = text.mid(prefix.size()).toULongLong(&ok);
    return ok ? std::optional(key) : std::nullopt;
}

}  // namespace

// The reader is shared so that cancelExcept() can still use its copy after close() has deleted the
// Stream.
struct MpvStreamProtocol::Stream {
    MpvStreamProtocol* protocol;
    uint64_t key;
    std::shared_ptr<HttpStreamReader> reader;
};

QByteArray MpvStreamProtocol::url(uint64_t key) {
    return QByteArray(kScheme) + "://" + QByteArray::number(qulonglong(key));
}

MpvStreamProtocol::MpvStreamProtocol(std::shared_ptr<HttpClient> client,
                                     std::shared_ptr<LoopMailbox> loop, TargetFor targetFor)
    : client_(std::move(client)), loop_(std::move(loop)), targetFor_(std::move(targetFor)) {}

MpvStreamProtocol::~MpvStreamProtocol() {
    // mpv closed every stream before it was destroyed; nothing is left open.
    cancelExcept();
}

int MpvStreamProtocol::registerWith(const MpvLibrary& mpv, mpv_handle* handle) {
    return mpv.streamCbAddRo(handle, kScheme, this, &MpvStreamProtocol::open);
}

void MpvStreamProtocol::cancelExcept(const QList<uint64_t>& keep) {
    std::vector<std::shared_ptr<HttpStreamReader>> cancelled;
    {
        std::lock_guard lock(mutex_);
        for (Stream* stream : streams_) {
            if (!keep.contains(stream->key)) {
                cancelled.push_back(stream->reader);
            }
        }
    }
    // Outside the lock: a cancel may stop a request on this thread.
    for (const auto& reader : cancelled) {
        reader->cancel();
    }
}

// Counts a stream even if its reader then fails to open, and never goes down; addresses without a
// valid key are not counted.
int MpvStreamProtocol::openedCount() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

int MpvStreamProtocol::open(void* self, char* uri, mpv_stream_cb_info* info) {
    auto* protocol = static_cast<MpvStreamProtocol*>(self);
    const std::optional<uint64_t> key = keyOf(uri);
    if (!key) {
        return MPV_ERROR_LOADING_FAILED;
    }
    // Copied into the reader's callback, which therefore does not depend on the protocol object.
    const TargetFor targetFor = protocol->targetFor_;
    const uint64_t k = *key;
    auto stream = std::make_unique<Stream>(
        Stream{protocol, k,
               HttpStreamReader::create(
                   {.client = protocol->client_, .target = [targetFor, k] { return targetFor(k); }},
                   protocol->loop_)});
    {
        // Listed before it waits, so that the engine can cancel it meanwhile.
        std::lock_guard lock(protocol->mutex_);
        protocol->streams_.push_back(stream.get());
        ++protocol->opened_;
    }
    // mpv has no cookie yet on this path, so close() is called here to take the stream off the
    // list and free it.
    if (!stream->reader->open()) {
        close(stream.release());
        return MPV_ERROR_LOADING_FAILED;
    }
    info->cookie = stream.release();
    info->read_fn = &MpvStreamProtocol::read;
    info->seek_fn = &MpvStreamProtocol::seek;
    info->size_fn = &MpvStreamProtocol::size;
    info->close_fn = &MpvStreamProtocol::close;
    info->cancel_fn = &MpvStreamProtocol::cancel;
    return 0;
}

int64_t MpvStreamProtocol::read(void* cookie, char* buffer, uint64_t size) {
    // The cap keeps the unsigned size within the signed range: a request for 3 GiB asks the reader
    // for 1073741824 bytes at most, and mpv accepts a short read.
    const qint64 n = static_cast<Stream*>(cookie)->reader->read(
        buffer, static_cast<qint64>(std::min<uint64_t>(size, uint64_t(1) << 30)));
    return n;
}

int64_t MpvStreamProtocol::seek(void* cookie, int64_t offset) {
    const qint64 at = static_cast<Stream*>(cookie)->reader->seek(offset);
    return at < 0 ? int64_t{MPV_ERROR_GENERIC} : at;
}

int64_t MpvStreamProtocol::size(void* cookie) {
    const qint64 size = static_cast<Stream*>(cookie)->reader->size();
    // A negative size means that the length is unknown, which mpv expects as this error code.
    return size < 0 ? int64_t{MPV_ERROR_UNSUPPORTED} : size;
}

void MpvStreamProtocol::close(void* cookie) {
    // Takes the cookie back from mpv. Declared before the lock, it is destroyed after the mutex is
    // released.
    std::unique_ptr<Stream> stream(static_cast<Stream*>(cookie));
    stream->reader->cancel();
    std::lock_guard lock(stream->protocol->mutex_);
    auto& streams = stream->protocol->streams_;
    streams.erase(std::remove(streams.begin(), streams.end(), stream.get()), streams.end());
}

// May arrive while a read is blocked on another thread, so it only wakes the reader; the Stream
// stays until close().
void MpvStreamProtocol::cancel(void* cookie) {
    static_cast<Stream*>(cookie)->reader->cancel();
}

}  // namespace vorelune
