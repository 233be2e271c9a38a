#pragma once

// A loopback HTTP server for the download benchmarks: it streams a large body
// as the socket drains, so that it measures the client, not itself.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench_stats.h"

namespace vorelune::bench {

constexpr qint64 kBlock = 1 << 20;
// How far the server runs ahead of its client: its whole memory, with the block.
constexpr qint64 kAhead = 4 * kBlock;

// kBlock bytes of noise (a fixed xorshift sequence).
inline QByteArray generatedBlock() {
    QByteArray block(kBlock, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (qint64 i = 0; i < kBlock; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        block[i] = static_cast<char>(x & 0xff);
    }
    return block;
}

// The body of a transfer benchmark's main: one `measure(block, megabytes)` per
// size in MB on the command line (20 and 200 without any), after the peak
// resident memory before any `what`. 0 when every one passed.
inline int measureSizes(int argc, char** argv, const char* what,
                        bool (*measure)(const QByteArray& block, qint64 megabytes)) {
    std::vector<qint64> sizes;
    for (int i = 1; i < argc; ++i) {
        sizes.push_back(QByteArray(argv[i]).toLongLong());
    }
    if (sizes.empty()) {
        sizes = {20, 200};
    }
    const QByteArray block = generatedBlock();
    std::printf("peak resident memory before any %s (VmHWM): %.1f MB\n", what, peakRssMb());
    bool ok = true;
    for (const qint64 megabytes : sizes) {
        ok = measure(block, megabytes) && ok;
    }
    return ok ? 0 : 1;
}

// One HTTP/1.1 answer of `size` bytes (the block repeated) per connection,
// streamed as the socket drains.
class StreamingServer : public QObject {
public:
    StreamingServer(QByteArray block, qint64 size, QByteArray contentType)
        : block_(std::move(block)), size_(size), contentType_(std::move(contentType)) {
        connect(&server_, &QTcpServer::newConnection, this, &StreamingServer::accept);
    }
    bool listen() { return server_.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return server_.serverPort(); }

private:
    void accept() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            auto request = std::make_shared<QByteArray>();
            auto left = std::make_shared<qint64>(-1);
            auto feed = [this, socket, left] {
                while (*left > 0 && socket->bytesToWrite() < kAhead) {
                    const qint64 n = std::min(*left, kBlock);
                    socket->write(block_.constData(), n);
                    *left -= n;
                }
                if (*left == 0 && socket->bytesToWrite() == 0) {
                    socket->disconnectFromHost();
                }
            };
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request, left, feed] {
                request->append(socket->readAll());
                if (*left < 0 && request->contains("\r\n\r\n")) {
                    *left = size_;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + contentType_ +
                                  "\r\nContent-Length: " + QByteArray::number(size_) +
                                  "\r\nConnection: close\r\n\r\n");
                    feed();
                }
            });
            connect(socket, &QTcpSocket::bytesWritten, socket, feed);
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    // A child, so that it moves to the server's thread with it.
    QTcpServer server_{this};
    QByteArray block_;
    qint64 size_;
    QByteArray contentType_;
};

}  // namespace vorelune::bench
