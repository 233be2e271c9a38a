#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QMap>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace vorelune::test {

using Json = nlohmann::json;

struct HttpReply {
    int status = 0;                        // 0 when no answer arrived
    QMap<QByteArray, QByteArray> headers;  // lower-case names
    QByteArray body;
    bool transportError = false;  // the connection failed or broke off

    // The body as JSON; a test failure (and a discarded value) when it is not.
    Json json() const;
    QByteArray header(const char* name) const { return headers.value(QByteArray(name).toLower()); }
};

struct Tokens {
    std::string access;
    std::string refresh;
    int expiresIn = 0;
};

// The demo server's program: VORELUNE_DEMO_SERVER (ctest sets it), or where
// the build puts it beside the test programs. Taken at run time, so that a
// test's object files do not depend on the build folder.
QString demoServerProgram();

// The demo server as a child process on a free port of 127.0.0.1, with a data
// folder of its own (a temporary one unless given), for end-to-end tests.
//
// Every wait runs the Qt event loop instead of blocking it, so QCoro tasks of
// the test keep running meanwhile. Each blocking helper has an Async twin for
// code that is itself a coroutine. The harness must outlive the tasks it hands
// out.
class DemoServerHarness {
public:
    // `dataDir` empty: a temporary folder, removed with the harness. The same
    // folder is kept across stop() and start(), so restarts can be tested.
    explicit DemoServerHarness(QString dataDir = {});
    ~DemoServerHarness();
    DemoServerHarness(const DemoServerHarness&) = delete;
    DemoServerHarness& operator=(const DemoServerHarness&) = delete;

    // Starts the server with these extra switches (--port and --data are the
    // harness's) and waits until it listens; false, with a test failure, when
    // it does not within `timeout`.
    bool start(const QStringList& switches = {},
               std::chrono::milliseconds timeout = std::chrono::seconds(20));
    QCoro::Task<bool> startAsync(QStringList switches = {},
                                 std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // SIGTERM, then waits for a clean exit (a test failure otherwise).
    void stop();
    bool isRunning() const;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT", the server address the client is given.
    QString baseUrl() const;
    // The update store's own address when started with "--store-port", "0";
    // otherwise the main address, which serves the store as well.
    QString storeUrl() const;
    QString dataDir() const { return dataDir_; }
    QString url(const QString& pathAndQuery) const { return baseUrl() + pathAndQuery; }

    // Everything the server wrote on stderr so far (one line per request),
    // after waiting briefly for `expected` to show up: a request is logged
    // only after its answer left.
    QByteArray log(const QByteArray& expected = {});

    // Plain HTTP to the server: `pathAndQuery` is relative to baseUrl() unless
    // it is an absolute URL.
    HttpReply send(const QByteArray& method, const QString& pathAndQuery,
                   const std::string& bearer = {}, const QByteArray& body = {},
                   const QMap<QByteArray, QByteArray>& headers = {});
    QCoro::Task<HttpReply> sendAsync(QByteArray method, QString pathAndQuery,
                                     std::string bearer = {}, QByteArray body = {},
                                     QMap<QByteArray, QByteArray> headers = {});
    HttpReply get(const QString& pathAndQuery, const std::string& bearer = {}) {
        return send("GET", pathAndQuery, bearer);
    }
    HttpReply sendJson(const QByteArray& method, const QString& path, const std::string& bearer,
                       const Json& body) {
        return send(method, path, bearer, QByteArray::fromStdString(body.dump()),
                    {{"Content-Type", "application/json"}});
    }

    // The whole browser sign-in: start, the page's button, then the status poll.
    Tokens signIn();

    // Admin helpers (the demo account). A fault is KIND[:ARG][xN][@PREFIX],
    // e.g. "503x2@/api/vorelune/apps/v2/catalog"; see the server's --help.
    bool armFault(const QString& ruleText);
    QCoro::Task<bool> armFaultAsync(QString ruleText);
    bool clearFaults();
    // The request log: a list of {method, path, status, authorization, fault,
    // origin}, oldest first.
    Json requests();
    QCoro::Task<Json> requestsAsync();
    bool clearRequests();
    // Waits (running the event loop) until a logged request matches.
    bool waitForRequest(const QByteArray& method, const QString& path,
                        std::chrono::milliseconds timeout = std::chrono::seconds(5));
    bool seedResume(const std::string& trackId, qint64 positionMs, bool wasPlaying);
    Json resume();
    // Shared sessions: a new session of the demo account, and a device's role.
    bool createSession(const std::string& id, bool virtualHost = false);
    bool setDeviceRole(const std::string& sessionId, const std::string& deviceId,
                       const std::string& role);
    Json session(const std::string& id);

private:
    void launch(const QStringList& switches);
    // Reads the process's stdout; true once the listening line arrived.
    bool readAddresses();
    void failStart(const char* why);

    std::unique_ptr<QTemporaryDir> ownDir_;
    QString dataDir_;
    std::unique_ptr<QProcess> process_;
    QNetworkAccessManager network_;
    QByteArray stdout_;
    int port_ = 0;
    int storePort_ = 0;
    int flows_ = 0;
    QByteArray log_;
};

}  // namespace vorelune::test
