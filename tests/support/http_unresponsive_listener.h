#pragma once

#include <QString>
#include <QtGlobal>

namespace vorelune::test {

// A port on 127.0.0.1 that never speaks HTTP, for time-out tests.
//  - NoHandshake: the listening queue is kept full and nothing accepts, so
//    the kernel drops new handshakes; a client never gets connected.
//  - NoReads: connections complete (the kernel accepts them) but nothing ever
//    reads or answers; a large request body stalls once the buffers are full.
class UnresponsiveListener {
public:
    enum class Mode { NoHandshake, NoReads };

    explicit UnresponsiveListener(Mode mode);
    ~UnresponsiveListener();
    UnresponsiveListener(const UnresponsiveListener&) = delete;
    UnresponsiveListener& operator=(const UnresponsiveListener&) = delete;

    quint16 port() const { return port_; }
    QString url(const QString& path) const;

private:
    int listener_ = -1;
    int filler_ = -1;
    quint16 port_ = 0;
};

}  // namespace vorelune::test
