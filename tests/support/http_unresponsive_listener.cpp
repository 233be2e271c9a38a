/*
 * Opens a loopback socket that listens but is not accepted from, so clients stall either while
 * connecting or after it. The mode sets the queue length and whether a filler connection occupies
 * the queue. Both sockets stay open until the destructor.
 */
#include "support/http_unresponsive_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QtDebug>

namespace vorelune::test {

UnresponsiveListener::UnresponsiveListener(Mode mode) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port; getsockname below reads the choice back into
    // `address`.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    const int backlog = mode == Mode::NoHandshake ? 0 : 64;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, backlog) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        qFatal("cannot set up an unresponsive listener");
    }
    port_ = ntohs(address.sin_port);
    if (mode == Mode::NoHandshake) {
        // A backlog of 0 still queues one connection: take that place ourselves.
        filler_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // `address` holds the real port by now. The kernel completes this connection without an
        // accept, so the blocking connect returns.
        if (filler_ < 0 || ::connect(filler_, reinterpret_cast<sockaddr*>(&address), length) != 0) {
            qFatal("cannot fill the unresponsive listener's queue");
        }
    }
}

UnresponsiveListener::~UnresponsiveListener() {
    if (filler_ >= 0) {
        ::close(filler_);
    }
    if (listener_ >= 0) {
        ::close(listener_);
    }
}

QString UnresponsiveListener::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port_) + path;
}

}  // namespace vorelune::test
