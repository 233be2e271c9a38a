/*
 * Checks two functions over Qt's network error codes without opening a connection. One sorts a
 * code into a failure kind and a message, the other separates a broken transfer from an answer
 * that merely has an error status. Both are driven by tables, so a newly handled code needs just
 * another row.
 */
#include "core/http/network_error.h"

#include <gtest/gtest.h>

using namespace vorelune;

namespace {

TEST(NetworkErrorTest, MapsQtErrorsToOurKindsAndWords) {
    using E = QNetworkReply;
    using K = HttpFailureKind;
    const struct {
        E::NetworkError error;
        // Tells whether the connection was already up when the error came. In this table it
        // changes the result for TimeoutError alone: ConnectTimeout before, ReceiveTimeout after.
        bool connected;
        K kind;
        // A code without words of its own gets its number in the text, as in "network error 11"
        // for InsecureRedirectError.
        const char* message;
    } cases[] = {
        // The server could not be reached.
        {E::ConnectionRefusedError, false, K::ConnectionError, "connection refused"},
        {E::HostNotFoundError, false, K::ConnectionError, "host not found"},
        {E::TemporaryNetworkFailureError, false, K::ConnectionError, "network unavailable"},
        {E::NetworkSessionFailedError, false, K::ConnectionError, "network unavailable"},
        {E::UnknownNetworkError, false, K::ConnectionError, "network unavailable"},
        {E::ProxyConnectionRefusedError, false, K::ConnectionError, "proxy error"},
        {E::ProxyTimeoutError, false, K::ConnectionError, "proxy error"},
        // It was reached and dropped the exchange: not "unreachable".
        {E::RemoteHostClosedError, false, K::Unknown, "connection closed by the server"},
        {E::RemoteHostClosedError, true, K::Unknown, "connection closed by the server"},
        // A time-out of the socket belongs to the phase it happened in.
        {E::TimeoutError, false, K::ConnectTimeout, "the connection timed out"},
        {E::TimeoutError, true, K::ReceiveTimeout, "the connection timed out"},
        {E::OperationCanceledError, true, K::Cancel, "request cancelled"},
        {E::SslHandshakeFailedError, false, K::BadCertificate, "TLS handshake failed"},
        {E::ProtocolFailure, true, K::Unknown, "malformed HTTP answer"},
        {E::ProtocolInvalidOperationError, true, K::Unknown, "malformed HTTP answer"},
        {E::InsecureRedirectError, true, K::Unknown, "network error 11"},
    };
    for (const auto& c : cases) {
        // The code is traced as a number, so a failing row reads "4 connected" for a TimeoutError
        // on an open connection.
        SCOPED_TRACE(std::to_string(int(c.error)) + (c.connected ? " connected" : ""));
        const NetworkErrorClass mapped = classifyNetworkError(c.error, c.connected);
        EXPECT_EQ(mapped.kind, c.kind) << toString(mapped.kind).toStdString();
        EXPECT_EQ(mapped.message.toStdString(), c.message);
    }
}

// Qt reports a 404 or 500 as an error of the reply, yet the server did answer, so such codes must
// not count as a transport failure.
TEST(NetworkErrorTest, StatusesFromQtAreAnswersNotTransportFailures) {
    using E = QNetworkReply;
    const struct {
        E::NetworkError error;
        // The status does not decide by itself: RemoteHostClosedError is a transport failure with
        // 0, 200 and 500 alike, and NoError is none even with 0.
        int status;
        bool transport;
    } cases[] = {
        {E::NoError, 200, false},
        {E::NoError, 0, false},
        {E::ContentNotFoundError, 404, false},
        {E::InternalServerError, 500, false},
        {E::ServiceUnavailableError, 503, false},
        {E::RemoteHostClosedError, 0, true},
        {E::RemoteHostClosedError, 200, true},
        // A broken connection after the head of an error answer.
        {E::RemoteHostClosedError, 500, true},
        {E::OperationCanceledError, 404, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isTransportFailure(c.error, c.status), c.transport)
            << int(c.error) << " / " << c.status;
    }
}

}  // namespace
