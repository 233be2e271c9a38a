#pragma once

#include <QByteArray>
#include <QObject>
#include <QSslServer>
#include <QString>
#include <functional>

#include "support/test_certificate.h"

namespace vorelune::test {

// A bare HTTPS server on 127.0.0.1 (ephemeral port) on the calling thread's
// event loop. It presents `identity` and answers each request head with what
// `answer` returns (the whole raw HTTP answer), then closes. Everything a
// client sent after the handshake is kept, so a test can tell that nothing
// (no header, no token) went over a connection the client had to refuse.
class TlsLoopbackServer : public QObject {
public:
    using Answer = std::function<QByteArray(const QByteArray& requestHead)>;

    TlsLoopbackServer(const TestIdentity& identity, Answer answer);

    QString url(const QString& path) const;
    // Decrypted bytes received, all connections together.
    const QByteArray& received() const { return received_; }
    // TLS handshakes begun.
    int connections() const { return connections_; }

private:
    QSslServer server_;
    Answer answer_;
    QByteArray received_;
    int connections_ = 0;
};

}  // namespace vorelune::test
