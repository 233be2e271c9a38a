// The Cast media proxy: throughput of a 100 MB file streamed from a loopback
// upstream through the proxy to a loopback client, against the same client
// fetching it from upstream directly, and the process's peak memory while the
// proxy streams, which must not grow with the size of the file.
//
//   build/bench/cast_proxy_bench
//
// Upstream and the client each run on their own thread; the proxy runs on
// the main thread, as it does in the app.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <memory>

#include "bench_stats.h"
#include "core/utils/random.h"
#include "platform/cast/cast_media_proxy_server.h"
#include "streaming_server.h"

namespace {

using namespace vorelune;
using namespace vorelune::bench;

constexpr qint64 kSize = 100LL * 1000 * 1000;

// The client: fetches one URL and counts the body, throwing it away.
class Sink : public QObject {
public:
    void fetch(QString host, quint16 port, QByteArray path) {
        socket_ = new QTcpSocket(this);
        connect(socket_, &QTcpSocket::connected, this,
                [this, path] { socket_->write("GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n"); });
        connect(socket_, &QTcpSocket::readyRead, this, [this] {
            const QByteArray bytes = socket_->readAll();
            if (!headSeen_) {
                head_ += bytes;
                const qsizetype end = head_.indexOf("\r\n\r\n");
                if (end >= 0) {
                    headSeen_ = true;
                    body += head_.size() - end - 4;
                }
                return;
            }
            body += bytes.size();
        });
        connect(socket_, &QTcpSocket::disconnected, this, [this] { done = true; });
        connect(socket_, &QTcpSocket::errorOccurred, this, [this] { done = true; });
        socket_->connectToHost(host, port);
    }

    std::atomic<qint64> body{0};
    std::atomic<bool> done{false};

private:
    QTcpSocket* socket_ = nullptr;
    QByteArray head_;
    bool headSeen_ = false;
};

// Starts the peak over from the current resident size (Linux 4.0 and later).
void resetPeak() {
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly)) {
        clearRefs.write("5");
    }
}

struct Fetched {
    qint64 bytes = 0;
    double seconds = 0;
};

// Fetches `path` from host:port on the client's thread while the main
// thread's event loop runs (the proxy's, when it is the target).
Fetched fetch(const QString& host, quint16 port, const QByteArray& path) {
    QThread thread;
    auto* sink = new Sink;
    sink->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, sink, &QObject::deleteLater);
    thread.start();
    QElapsedTimer timer;
    timer.start();
    QMetaObject::invokeMethod(sink, [sink, host, port, path] { sink->fetch(host, port, path); });
    while (!sink->done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    Fetched fetched{sink->body, static_cast<double>(timer.nsecsElapsed()) / 1e9};
    thread.quit();
    thread.wait();
    return fetched;
}

struct Figures {
    double directMbps = 0;
    double proxiedMbps = 0;
    double baselineMb = 0;
    double peakMb = 0;
    bool complete = false;
};
Figures figures;

void BM_CastProxyThroughput(benchmark::State& state) {
    const QByteArray block = generatedBlock();
    QThread upstreamThread;
    auto* upstream = new StreamingServer(block, kSize, "audio/mpeg");
    upstream->moveToThread(&upstreamThread);
    QObject::connect(&upstreamThread, &QThread::finished, upstream, &QObject::deleteLater);
    upstreamThread.start();
    bool listening = false;
    QMetaObject::invokeMethod(
        upstream, [&] { listening = upstream->listen(); }, Qt::BlockingQueuedConnection);
    if (!listening) {
        state.SkipWithError("no loopback port");
        return;
    }
    const QString remote = QStringLiteral("http://127.0.0.1:%1/stream/7").arg(upstream->port());

    CastMediaProxyServer proxy(std::make_shared<SystemSecureRandom>());
    if (!proxy.listen(QHostAddress::LocalHost)) {
        state.SkipWithError("the proxy cannot listen");
        return;
    }
    const QUrl local = proxy.registerRemote(QUrl(remote), {{"Authorization", "Bearer bench"}});

    for (auto _ : state) {
        // Warms the loopback path up: the first transfer of the process is
        // slower whichever way it goes.
        fetch(QStringLiteral("127.0.0.1"), upstream->port(), "/stream/7");
        const Fetched direct = fetch(QStringLiteral("127.0.0.1"), upstream->port(), "/stream/7");
        figures.baselineMb = residentMb();
        resetPeak();
        const Fetched proxied =
            fetch(local.host(), proxy.port(), local.path(QUrl::FullyEncoded).toLatin1());
        figures.peakMb = peakRssMb();
        figures.directMbps = static_cast<double>(direct.bytes) / 1e6 / direct.seconds;
        figures.proxiedMbps = static_cast<double>(proxied.bytes) / 1e6 / proxied.seconds;
        figures.complete = direct.bytes == kSize && proxied.bytes == kSize;
        state.SetIterationTime(proxied.seconds);
    }
    state.counters["direct_MBps"] = figures.directMbps;
    state.counters["proxied_MBps"] = figures.proxiedMbps;
    state.counters["proxied_over_direct"] = figures.proxiedMbps / figures.directMbps;
    state.counters["peak_MB"] = figures.peakMb;
    if (!figures.complete) {
        state.SkipWithError("a transfer was incomplete");
    }

    proxy.close();
    upstreamThread.quit();
    upstreamThread.wait();
}
BENCHMARK(BM_CastProxyThroughput)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n100 MB from a loopback upstream to a loopback client:\n");
    std::printf("  fetched directly:    %8.1f MB/s\n", figures.directMbps);
    std::printf("  through the proxy:   %8.1f MB/s\n", figures.proxiedMbps);
    std::printf("  proxy / direct:      %8.2f\n", figures.proxiedMbps / figures.directMbps);
    std::printf("  resident before:     %8.1f MB\n", figures.baselineMb);
    std::printf("  peak while proxying: %8.1f MB (VmHWM)\n", figures.peakMb);
    return figures.complete ? 0 : 1;
}
