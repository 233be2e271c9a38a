/*
 * Sets up a TLS server with the given identity and drives it by signals: a started handshake is
 * counted, and a connection that completes it gets handlers that collect its bytes, write the
 * caller's answer and close. Sockets delete themselves once disconnected.
 */
#include "support/tls_loopback_server.h"

#include <QSslConfiguration>
#include <QSslSocket>

namespace vorelune::test {

TlsLoopbackServer::TlsLoopbackServer(const TestIdentity& identity, Answer answer)
    : answer_(std::move(answer)) {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(identity.certificate);
    config.setPrivateKey(identity.key);
    // Clients are not asked for a certificate of their own.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    server_.setSslConfiguration(config);
    // Counted when the handshake starts: a client that refuses the
    // certificate never gets further.
    connect(&server_, &QSslServer::startedEncryptionHandshake, this, [this] { ++connections_; });
    connect(&server_, &QSslServer::pendingConnectionAvailable, this, [this] {
        while (auto* socket = qobject_cast<QSslSocket*>(server_.nextPendingConnection())) {
            connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QSslSocket::readyRead, socket, [this, socket] {
                const QByteArray bytes = socket->readAll();
                received_ += bytes;
                if (received_.contains("\r\n\r\n")) {
                    socket->write(answer_(bytes));
                    // Closes only after the pending answer has been written out.
                    socket->disconnectFromHost();
                }
            });
        }
    });
    // Port 0 lets the system choose; url() reads the chosen port, so it is meaningful only from
    // here on.
    server_.listen(QHostAddress::LocalHost, 0);
}

QString TlsLoopbackServer::url(const QString& path) const {
    return QStringLiteral("https://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
}

}  // namespace vorelune::test
