#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrlQuery>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/http/http_headers.h"

class QThread;

namespace vorelune::test {

using namespace std::chrono_literals;

namespace detail {
struct LoopbackState;
}

// A request as the loopback server received it.
struct RecordedRequest {
    QByteArray method;
    QString path;         // percent-decoded, without the query
    QByteArray target;    // the request target exactly as sent
    QByteArray rawQuery;  // still percent-encoded, without "?"
    HttpHeaders headers;
    QByteArray body;
    int connection = 0;  // which accepted connection carried it (1, 2, ...)

    QByteArray header(const QByteArray& name) const { return headers.value(name); }
    // Decoded query value ("+" stays a plus, as the client must encode it).
    QString queryValue(const QString& key) const;
    nlohmann::json json() const;
};

// What the server does with one request. Build with the static makers, then
// adjust with the chainable setters:
//   Reply::json({{"ok", true}}).header("X-Id", "7").delayHeaders(200ms)
struct Reply {
    enum class End {
        Complete,  // the whole answer, connection kept alive
        Close,     // the whole answer, then the connection is closed
        Drop,      // closes the connection where the script stops (see drop*)
        Hang,      // the connection stays open and silent
    };

    int status = 200;
    QByteArray reason;  // default: the usual phrase of the status
    HttpHeaders headers;
    QByteArray body;
    std::chrono::milliseconds headerDelay{0};
    // Body pacing: after `pauseAfterBytes` body bytes wait `pause`, then send the rest.
    qsizetype pauseAfterBytes = -1;
    std::chrono::milliseconds pause{0};
    // Body pacing: pieces of `trickleBytes` every `trickleInterval`.
    qsizetype trickleBytes = 0;
    std::chrono::milliseconds trickleInterval{0};
    bool chunkedEncoding = false;
    bool announceLength = true;          // false: the body ends when the connection closes
    std::optional<qint64> lengthHeader;  // announce another Content-Length than the body's
    End end = End::Complete;
    // Drop and Hang: the status line and headers go out unless `stopBeforeHeaders`,
    // then `stopAfterBodyBytes` bytes of the body (none when negative).
    bool stopBeforeHeaders = false;
    qsizetype stopAfterBodyBytes = -1;

    static Reply json(const nlohmann::ordered_json& body, int status = 200);
    static Reply text(QByteArray body, int status = 200,
                      QByteArray contentType = "text/plain; charset=utf-8");
    // No body.
    static Reply empty(int status);
    static Reply redirect(const QString& location, int status = 302);
    // Reads the request and never answers.
    static Reply hang();
    // Closes the connection right after reading the request.
    static Reply dropBeforeAnswer();

    Reply& header(const QByteArray& name, const QByteArray& value);
    Reply& delayHeaders(std::chrono::milliseconds delay);
    Reply& pauseMidBody(qsizetype afterBytes, std::chrono::milliseconds delay);
    Reply& trickle(qsizetype bytesPerPiece, std::chrono::milliseconds interval);
    // Headers announce the whole body, `bytes` of it are sent, then the connection closes.
    Reply& dropMidBody(qsizetype bytes);
    // Same, but the connection then stays open and silent.
    Reply& stallMidBody(qsizetype bytes);
    Reply& chunked();
    // No Content-Length: the body ends when the server closes the connection.
    Reply& closeDelimited();
    Reply& announcedLength(qint64 length);
    Reply& closeAfter();
};

// A real HTTP/1.1 server on 127.0.0.1 (ephemeral port) running on its own
// thread, for tests and benchmarks. Answers are scripted per method and path;
// every request is recorded. Unscripted requests get a 404.
//
//   LoopbackServer server;
//   server.on("GET", "/api/items", Reply::json({1, 2}));
//   server.onSequence("GET", "/flaky", {Reply::empty(503), Reply::json({})});
//   ... client.get(server.url("/api/items")) ...
//   EXPECT_EQ(server.requestCount("GET", "/flaky"), 2);
//
// A method of "*" matches any method; a path ending in "*" matches by prefix.
// When several routes match, the one set last wins. Everything here is safe
// to call from the test's thread while the server runs.
class LoopbackServer {
public:
    using Handler = std::function<Reply(const RecordedRequest&)>;

    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    quint16 port() const;
    // "http://127.0.0.1:<port>"
    QString baseUrl() const;
    QString url(const QString& pathAndQuery) const;

    // Answers every matching request with `reply`.
    void on(const QByteArray& method, const QString& path, Reply reply);
    // One reply per matching request, in order; the last one repeats.
    void onSequence(const QByteArray& method, const QString& path, QList<Reply> replies);
    // Computes the reply; runs on the server's thread.
    void onRequest(const QByteArray& method, const QString& path, Handler handler);
    void clearRoutes();

    QList<RecordedRequest> requests() const;
    QList<RecordedRequest> requests(const QByteArray& method, const QString& path) const;
    std::optional<RecordedRequest> lastRequest() const;
    int requestCount() const;
    int requestCount(const QByteArray& method, const QString& path) const;
    // Connections accepted so far.
    int connectionCount() const;
    // Bytes written to the connections so far (heads and bodies).
    qint64 bytesWritten() const;
    // From now on every connection is closed as soon as it is accepted,
    // before any request is read.
    void closeConnectionsOnAccept(bool close = true);
    void clearRequests();

private:
    class Core;
    std::shared_ptr<detail::LoopbackState> shared_;
    QThread* thread_ = nullptr;
    Core* core_ = nullptr;
    quint16 port_ = 0;
};

// The base URL of a loopback port where nothing listens: connections to it
// are refused at once.
QString unreachableBaseUrl();

}  // namespace vorelune::test
