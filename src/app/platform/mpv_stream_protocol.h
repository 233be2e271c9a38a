#pragma once

#include <QByteArray>
#include <QList>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/http_stream_reader.h"
#include "platform/mpv_library.h"

namespace vorelune {

// The protocol through which mpv reads every stream. mpv is only ever given
// "vorelune-stream://<key>", an opaque name for one of the engine's entries:
// never a server URL, a header or a token. Its stream callbacks read from an
// HttpStreamReader, which fetches the bytes with the app's HttpClient on the
// event loop.
//
// mpv calls the callbacks on its own threads (the opening and demuxer
// threads) and lets them block. They never call into mpv and never wait for
// anything but their reader, whose waits end on cancel: mpv cancels through
// the cancel callback, the engine cancels every stream it no longer wants on
// load() and stop(), and all of them before it terminates mpv. The event loop
// never waits for a callback.
class MpvStreamProtocol {
public:
    // Called on the event loop whenever a stream of `key` opens a request.
    using TargetFor = std::function<std::optional<StreamTarget>(uint64_t key)>;

    static QByteArray url(uint64_t key);

    MpvStreamProtocol(std::shared_ptr<HttpClient> client, std::shared_ptr<LoopMailbox> loop,
                      TargetFor targetFor);
    ~MpvStreamProtocol();
    MpvStreamProtocol(const MpvStreamProtocol&) = delete;
    MpvStreamProtocol& operator=(const MpvStreamProtocol&) = delete;

    // Registers the protocol with a new mpv instance. The protocol must
    // outlive it (until mpv_terminate_destroy() has returned).
    int registerWith(const MpvLibrary& mpv, mpv_handle* handle);

    // Cancels every open stream whose key is not in `keep` (all with none).
    void cancelExcept(const QList<uint64_t>& keep = {});

    // Streams opened so far (tests).
    int openedCount() const;

private:
    struct Stream;
    static int open(void* self, char* uri, mpv_stream_cb_info* info);
    static int64_t read(void* cookie, char* buffer, uint64_t size);
    static int64_t seek(void* cookie, int64_t offset);
    static int64_t size(void* cookie);
    static void close(void* cookie);
    static void cancel(void* cookie);

    const std::shared_ptr<HttpClient> client_;
    const std::shared_ptr<LoopMailbox> loop_;
    const TargetFor targetFor_;

    mutable std::mutex mutex_;
    std::vector<Stream*> streams_;
    int opened_ = 0;
};

}  // namespace vorelune
