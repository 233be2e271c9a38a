/*
 * Sorts Qt's network errors into failure kinds with fixed messages, and tells a broken exchange
 * from an HTTP answer that Qt reports as an error. Classification matches single codes first, then
 * numeric ranges of Qt's enum, and what is left becomes Unknown with its number in the message.
 */
#include "core/http/network_error.h"

namespace vorelune {

NetworkErrorClass classifyNetworkError(QNetworkReply::NetworkError error, bool connected) {
    using E = QNetworkReply;
    switch (error) {
        case E::ConnectionRefusedError:
            return {HttpFailureKind::ConnectionError, QStringLiteral("connection refused")};
        case E::RemoteHostClosedError:
            // The server was reached; it dropped the exchange (before or
            // during its answer). Not "unreachable": the session is not at stake.
            return {HttpFailureKind::Unknown, QStringLiteral("connection closed by the server")};
        case E::HostNotFoundError:
            return {HttpFailureKind::ConnectionError, QStringLiteral("host not found")};
        case E::TimeoutError:
            // Qt's code does not say which phase ran out of time, so the caller's flag picks the
            // kind.
            return {connected ? HttpFailureKind::ReceiveTimeout : HttpFailureKind::ConnectTimeout,
                    QStringLiteral("the connection timed out")};
        case E::OperationCanceledError:
            return {HttpFailureKind::Cancel, QStringLiteral("request cancelled")};
        case E::SslHandshakeFailedError:
            return {HttpFailureKind::BadCertificate, QStringLiteral("TLS handshake failed")};
        case E::TemporaryNetworkFailureError:
        case E::NetworkSessionFailedError:
        case E::BackgroundRequestNotAllowedError:
        case E::UnknownNetworkError:
            return {HttpFailureKind::ConnectionError, QStringLiteral("network unavailable")};
        default:
            break;
    }
    // The range checks rely on Qt numbering its errors in blocks: 101 to 199 for the proxy, 301 to
    // 399 for the protocol.
    if (error >= E::ProxyConnectionRefusedError && error <= E::UnknownProxyError) {
        return {HttpFailureKind::ConnectionError, QStringLiteral("proxy error")};
    }
    if (error >= E::ProtocolUnknownError && error <= E::ProtocolFailure) {
        return {HttpFailureKind::Unknown, QStringLiteral("malformed HTTP answer")};
    }
    return {HttpFailureKind::Unknown, QStringLiteral("network error %1").arg(int(error))};
}

bool isTransportFailure(QNetworkReply::NetworkError error, int status) {
    if (error == QNetworkReply::NoError) {
        return false;
    }
    // Qt makes no error out of a status below 400, so an error beside a 200, or beside 0, belongs
    // to the exchange.
    if (status < 400) {
        return true;
    }
    // Codes below the proxy block concern the connection: a 404 cut off by RemoteHostClosedError
    // (2) is a failure, while a complete 404 carries ContentNotFoundError (203) and is an answer.
    // So is a 407, whose code (105) lies in the proxy block.
    return error < QNetworkReply::ProxyConnectionRefusedError;
}

}  // namespace vorelune
