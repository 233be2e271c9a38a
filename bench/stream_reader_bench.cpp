// The stream path mpv reads through: a large body from a loopback server read
// through HttpStreamReader (the app's HttpClient on the event loop, a foreign
// thread reading as mpv's demuxer does), against `curl -o /dev/null` reading
// the same body, as a ratio. The process's peak memory must not grow with the
// body: the reader queues a few MB at most.
//
//   build/bench/stream_reader_bench [size in MB ...]   (default: 20 200)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench_stats.h"
#include "core/http/http_client.h"
#include "platform/http_stream_reader.h"
#include "platform/loop_mailbox.h"
#include "streaming_server.h"

namespace {

using namespace vorelune;
using namespace vorelune::bench;

// Reads one body of the given size twice, first through the stream reader and then with curl, and
// prints both speeds, their ratio and the memory used. The server has a thread of its own, so it
// keeps serving while this thread is busy or blocked. The reader is drained by a second thread
// while this one runs the event loop that the HTTP client works on. The result is true only if the
// reader delivered exactly the full size and curl's exit code is 0.
bool measure(const QByteArray& block, qint64 megabytes) {
    const qint64 size = megabytes * 1000 * 1000;
    QThread thread;
    auto* server = new StreamingServer(block, size, "audio/flac");
    server->moveToThread(&thread);
    thread.start();
    bool listening = false;
    // listen() has to run on the server's own thread. The blocking call waits until the result is
    // in the local variable, and the port is read only after that.
    QMetaObject::invokeMethod(
        server, [&] { listening = server->listen(); }, Qt::BlockingQueuedConnection);
    if (!listening) {
        std::fprintf(stderr, "no loopback port\n");
        return false;
    }
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/track.flac").arg(server->port()));

    QObject loopObject;
    auto mailbox = std::make_shared<LoopMailbox>(&loopObject);
    HttpClientOptions options;
    options.receiveTimeout = std::chrono::seconds(15);
    auto client = HttpClient::create(std::move(options));
    auto reader = HttpStreamReader::create({.client = client,
                                            .target =
                                                [url] {
                                                    StreamTarget target;
                                                    target.url = url;
                                                    return std::optional(target);
                                                }},
                                           mailbox);

    QElapsedTimer timer;
    timer.start();
    std::atomic<bool> done{false};
    std::atomic<qint64> total{0};
    bool opened = false;
    std::thread consumer([&] {
        opened = reader->open();
        std::vector<char> buffer(64 * 1024);
        while (opened) {
            const qint64 n = reader->read(buffer.data(), qint64(buffer.size()));
            // Zero and negative results both end the loop; the byte total compared with the size
            // later shows whether the body was whole.
            if (n <= 0) {
                break;
            }
            total += n;
        }
        // The flag is set before the empty call is posted, so when that call wakes the event loop,
        // the loop condition already sees it.
        done = true;
        QMetaObject::invokeMethod(
            &loopObject, [] {}, Qt::QueuedConnection);
    });
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    consumer.join();
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    const qint64 peakQueued = reader->peakQueuedBytes();
    reader->cancel();
    mailbox->close();

    timer.restart();
    QProcess curl;
    // Proxies are switched off so that curl goes straight to the loopback server. Its time
    // includes starting the process.
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("-s"), QStringLiteral("--noproxy"), QStringLiteral("*"),
                QStringLiteral("-o"), QStringLiteral("/dev/null"), url.toString()});
    curl.waitForFinished(-1);
    const double curlSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;

    QMetaObject::invokeMethod(server, &QObject::deleteLater);
    // The thread must have finished before `thread` goes out of scope, since destroying a running
    // QThread aborts the program.
    thread.quit();
    thread.wait();

    const double mb = static_cast<double>(size) / 1e6;
    const bool whole = total == size;
    std::printf("%lld MB through the stream reader: %.3f s, %.1f MB/s%s\n",
                static_cast<long long>(megabytes), seconds, mb / seconds,
                whole ? "" : " (BODY INCOMPLETE)");
    std::printf("%lld MB curl -o /dev/null: %.3f s, %.1f MB/s%s\n",
                static_cast<long long>(megabytes), curlSeconds, mb / curlSeconds,
                curl.exitCode() == 0 ? "" : " (CURL FAILED)");
    // Above 1 the reader is slower: 0.30 s against curl's 0.20 s prints 1.50.
    std::printf("%lld MB reader time / curl time: %.2f\n", static_cast<long long>(megabytes),
                seconds / curlSeconds);
    // The resident peak covers the whole process so far and never falls, so a small size measured
    // after a large one still shows the large one's peak.
    std::printf(
        "%lld MB most bytes queued at once: %.1f MB; peak resident memory so far "
        "(VmHWM): %.1f MB\n",
        static_cast<long long>(megabytes), double(peakQueued) / 1e6, peakRssMb());
    std::fflush(stdout);
    return whole && curl.exitCode() == 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return measureSizes(argc, argv, "stream", measure);
}
