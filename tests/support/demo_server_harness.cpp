/*
 * Runs the demo server as a child process and talks to it over HTTP. A start launches the program
 * on port 0, then polls its stdout until the listening line gives the real port, which baseUrl()
 * and relative request paths build on. A request goes through issue(), then a wait that keeps the
 * Qt event loop turning, then settle(), which turns the reply into a plain value; the admin and
 * sign-in helpers sit on that path. Relative requests need a successful start first, because the
 * port is 0 until then.
 */
#include "support/demo_server_harness.h"

#include <gtest/gtest.h>
#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorotimer.h>

#include <QCoreApplication>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>

#include "support/async.h"

namespace vorelune::test {

namespace {

using namespace std::chrono_literals;

// Caps the wait for one answer, in send() and sendAsync() alike; settle() aborts a reply that is
// still open after it.
constexpr auto kReplyTimeout = 20s;

// Returns a reply that is still in flight. The caller waits for it and then hands it to settle(),
// which releases it.
QNetworkReply* issue(QNetworkAccessManager& network, const QUrl& url, const QByteArray& method,
                     const std::string& bearer, const QByteArray& body,
                     const QMap<QByteArray, QByteArray>& headers) {
    QNetworkRequest request(url);
    // Redirects come back as they are, so a test sees the 3xx status and its Location header
    // instead of the page behind them.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // An empty bearer sends no Authorization header at all, which is how a signed-out request is
    // made.
    if (!bearer.empty()) {
        request.setRawHeader("Authorization", "Bearer " + QByteArray::fromStdString(bearer));
    }
    // These come after the bearer, so an Authorization entry in `headers` replaces it.
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        request.setRawHeader(it.key(), it.value());
    }
    // get() cannot carry a body and sendCustomRequest() takes the verb as given, so a DELETE
    // without a body or a GET with one takes the second branch.
    return body.isEmpty() && method == "GET" ? network.get(request)
                                             : network.sendCustomRequest(request, method, body);
}

// Qt numbers connection-level errors below 100 and content errors from 201. A refused connection
// (1) therefore sets transportError, while a 404 (203) leaves it false and is read from the
// status.
HttpReply collect(QNetworkReply* reply) {
    HttpReply out;
    // Without an answer the attribute is an invalid QVariant, whose toInt() gives 0.
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    for (const auto& [name, value] : reply->rawHeaderPairs()) {
        // Lower-cased to match HttpReply::header(), which lower-cases the name it looks up.
        out.headers.insert(name.toLower(), value);
    }
    out.body = reply->readAll();
    // HTTP error statuses are answers, not transport failures.
    out.transportError = reply->error() != QNetworkReply::NoError && reply->error() < 100;
    return out;
}

// Reads the reply (aborted first when it never finished) and releases it.
HttpReply settle(QNetworkReply* reply, bool finished, const QByteArray& method,
                 const QString& pathAndQuery) {
    // A missing answer is recorded as a failure but does not end the test; the caller still gets
    // an HttpReply.
    EXPECT_TRUE(finished) << "no answer to " << method.toStdString() << " "
                          << pathAndQuery.toStdString();
    if (!finished) {
        // Aborting sets OperationCanceledError (5), so collect() marks the result as a transport
        // error.
        reply->abort();
    }
    HttpReply out = collect(reply);
    // Deferred because sendAsync() can be resumed from the reply's own finished signal, where
    // deleting it directly would pull the object from under its emitter.
    reply->deleteLater();
    return out;
}

// Accepts 2xx only: a redirect fails, and so does status 0. The bool lets callers fall back to an
// empty value after the recorded failure.
bool adminOk(const HttpReply& reply, const char* what) {
    bool ok = reply.status >= 200 && reply.status < 300;
    EXPECT_TRUE(ok) << what << ": " << reply.status << " " << reply.body.toStdString();
    return ok;
}

}  // namespace

// An empty variable counts as unset. The fallback climbs one folder from the test program: one in
// build/tests finds build/tools/demo-server/vorelune-demo-server.
QString demoServerProgram() {
    const QString given = qEnvironmentVariable("VORELUNE_DEMO_SERVER");
    return !given.isEmpty() ? given
                            : QCoreApplication::applicationDirPath() +
                                  QStringLiteral("/../tools/demo-server/vorelune-demo-server");
}

Json HttpReply::json() const {
    // The `false` turns off parse exceptions, so a bad body gives a discarded value; the message
    // quotes its first 200 bytes.
    Json parsed = Json::parse(body.toStdString(), nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << "not JSON: " << body.left(200).toStdString();
    return parsed;
}

// ownDir_ stays null for a folder passed in, so that folder is left on disk.
DemoServerHarness::DemoServerHarness(QString dataDir) : dataDir_(std::move(dataDir)) {
    if (dataDir_.isEmpty()) {
        ownDir_ = std::make_unique<QTemporaryDir>();
        dataDir_ = ownDir_->path();
    }
}

// The server has to be gone before ownDir_ deletes the folder it works in.
DemoServerHarness::~DemoServerHarness() {
    stop();
}

void DemoServerHarness::launch(const QStringList& switches) {
    process_ = std::make_unique<QProcess>();
    process_->setProgram(demoServerProgram());
    // Port 0 lets the system pick a free port, so test programs running side by side do not
    // collide.
    process_->setArguments(QStringList{"--port", "0", "--data", dataDir_} + switches);
    // Leftover output from an earlier run would let readAddresses() match the old listening line
    // and report a port nobody serves.
    stdout_.clear();
    log_.clear();
    port_ = 0;
    storePort_ = 0;
    process_->start();
}

bool DemoServerHarness::readAddresses() {
    // Output accumulates over the calls, since the lines may arrive in separate reads.
    stdout_ += process_->readAllStandardOutput();
    static const QRegularExpression listening(R"(listening on http://127\.0\.0\.1:(\d+))");
    static const QRegularExpression store(R"(Update store on http://127\.0\.0\.1:(\d+))");
    const QString text = QString::fromUtf8(stdout_);
    QRegularExpressionMatch match = listening.match(text);
    if (!match.hasMatch()) {
        return false;
    }
    port_ = match.captured(1).toInt();
    // The store's line comes first, so it is there by now if at all.
    QRegularExpressionMatch storeMatch = store.match(text);
    // 0 means no separate store, and storeUrl() then falls back to the main port.
    storePort_ = storeMatch.hasMatch() ? storeMatch.captured(1).toInt() : 0;
    return true;
}

void DemoServerHarness::failStart(const char* why) {
    ADD_FAILURE() << "demo server " << why << ": " << stdout_.toStdString()
                  << process_->readAllStandardError().toStdString();
    // The process may still be alive after a timeout. Dropping it once it has ended leaves the
    // harness ready for another start().
    process_->kill();
    process_->waitForFinished(5000);
    process_.reset();
}

bool DemoServerHarness::start(const QStringList& switches, std::chrono::milliseconds timeout) {
    // A server that exited by itself still holds process_, so stop() must come before a restart in
    // that case too.
    if (process_) {
        ADD_FAILURE() << "demo server already running";
        return false;
    }
    launch(switches);
    bool ready = false;
    // The result is ignored because the wait also ends when the process dies; only `ready` tells
    // the two apart. That check makes a missing program fail at once instead of after the full
    // timeout.
    processUntil(
        [&] {
            ready = readAddresses();
            return ready || process_->state() == QProcess::NotRunning;
        },
        timeout);
    if (!ready) {
        failStart("did not start");
        return false;
    }
    return true;
}

// Parameters are taken by value so that they live in the coroutine frame across each suspension.
QCoro::Task<bool> DemoServerHarness::startAsync(QStringList switches,
                                                std::chrono::milliseconds timeout) {
    if (process_) {
        ADD_FAILURE() << "demo server already running";
        co_return false;
    }
    launch(switches);
    QDeadlineTimer deadline(timeout);
    while (!readAddresses()) {
        if (process_->state() == QProcess::NotRunning || deadline.hasExpired()) {
            failStart("did not start");
            co_return false;
        }
        // A short real-time pause: the child runs on the wall clock, whatever
        // clock the test installed. (Awaiting QProcess's private signals
        // through QCoro trips the undefined-behaviour sanitizer.)
        co_await QCoro::sleepFor(10ms);
    }
    co_return true;
}

void DemoServerHarness::stop() {
    // Makes a second stop harmless, such as the destructor's after an explicit one or after a
    // failed start.
    if (!process_) {
        return;
    }
    process_->terminate();
    bool ended = processUntil([&] { return process_->state() == QProcess::NotRunning; }, 10s);
    if (!ended) {
        // The second wait lets the killed process end before its QProcess is destroyed.
        process_->kill();
        processUntil([&] { return process_->state() == QProcess::NotRunning; }, 5s);
    }
    EXPECT_TRUE(ended) << "demo server ignored SIGTERM";
    // A process ended by a signal reports CrashExit, so the server has to handle SIGTERM itself
    // and return 0 to pass.
    EXPECT_EQ(process_->exitStatus(), QProcess::NormalExit);
    // Drained before the process object goes, so log() still works after stop(), until the next
    // launch clears it.
    log_ += process_->readAllStandardError();
    EXPECT_EQ(process_->exitCode(), 0) << log_.toStdString();
    process_.reset();
}

bool DemoServerHarness::isRunning() const {
    return process_ && process_->state() == QProcess::Running;
}

QString DemoServerHarness::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

QString DemoServerHarness::storeUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(storePort_ != 0 ? storePort_ : port_);
}

// A timeout records no failure: the caller gets what has arrived and must check it for `expected`.
QByteArray DemoServerHarness::log(const QByteArray& expected) {
    processUntil(
        [&] {
            if (process_) {
                log_ += process_->readAllStandardError();
            }
            return log_.contains(expected);
        },
        5s);
    return log_;
}

HttpReply DemoServerHarness::send(const QByteArray& method, const QString& pathAndQuery,
                                  const std::string& bearer, const QByteArray& body,
                                  const QMap<QByteArray, QByteArray>& headers) {
    // An absolute URL reaches another address, for instance one built from storeUrl().
    QUrl target = pathAndQuery.startsWith("http") ? QUrl(pathAndQuery) : QUrl(url(pathAndQuery));
    QNetworkReply* reply = issue(network_, target, method, bearer, body, headers);
    bool done = processUntil([&] { return reply->isFinished(); }, kReplyTimeout);
    return settle(reply, done, method, pathAndQuery);
}

QCoro::Task<HttpReply> DemoServerHarness::sendAsync(QByteArray method, QString pathAndQuery,
                                                    std::string bearer, QByteArray body,
                                                    QMap<QByteArray, QByteArray> headers) {
    QUrl target = pathAndQuery.startsWith("http") ? QUrl(pathAndQuery) : QUrl(url(pathAndQuery));
    QNetworkReply* reply = issue(network_, target, method, bearer, body, headers);
    // Suspends this coroutine instead of running a nested event loop as send() does.
    bool done = co_await qCoro(reply).waitForFinished(kReplyTimeout);
    co_return settle(reply, done, method, pathAndQuery);
}

Tokens DemoServerHarness::signIn() {
    // The counter gives each sign-in its own state: the first is harness-state-000001.
    QString state = QStringLiteral("harness-state-%1").arg(++flows_, 6, 10, QLatin1Char('0'));
    HttpReply started = get("/api/vorelune/apps/v2/sso/start?platform=linux&state=" + state);
    EXPECT_EQ(started.status, 200);
    Json data = started.json()["data"];
    QUrl page(QString::fromStdString(data.value("authorize_url", std::string())));
    // Only the path and query are used below, so a URL pointing at another port would otherwise go
    // unnoticed.
    EXPECT_EQ(page.port(), port_);

    HttpReply form = get(page.path() + "?" + page.query());
    EXPECT_EQ(form.status, 200);
    EXPECT_TRUE(form.body.contains("Se connecter"));

    // The state holds only letters, digits and hyphens, so it needs no form encoding.
    HttpReply approved = send("POST", page.path(), {}, "action=approve&state=" + state.toUtf8(),
                              {{"Content-Type", "application/x-www-form-urlencoded"}});
    EXPECT_EQ(approved.status, 200);

    // Asked once, without a loop: the approval has already been answered by now.
    HttpReply status = get("/api/vorelune/apps/v2/sso/status?state=" + state);
    Json tokens = status.json()["data"];
    EXPECT_TRUE(tokens.contains("access_token")) << tokens.dump();
    return Tokens{tokens.value("access_token", std::string()),
                  tokens.value("refresh_token", std::string()), tokens.value("expires_in", 0)};
}

// The rule's syntax is not checked here; if the server refuses it, the non-2xx answer becomes a
// test failure.
bool DemoServerHarness::armFault(const QString& ruleText) {
    return adminOk(sendJson("POST", "/admin/faults", {}, {{"fault", ruleText.toStdString()}}),
                   "arming a fault");
}

QCoro::Task<bool> DemoServerHarness::armFaultAsync(QString ruleText) {
    Json body = {{"fault", ruleText.toStdString()}};
    // Arguments built beforehand: GCC 12 mishandles literals as coroutine arguments.
    QByteArray method("POST");
    QString path("/admin/faults");
    QMap<QByteArray, QByteArray> headers{{"Content-Type", "application/json"}};
    HttpReply reply = co_await sendAsync(method, path, std::string(),
                                         QByteArray::fromStdString(body.dump()), headers);
    co_return adminOk(reply, "arming a fault");
}

bool DemoServerHarness::clearFaults() {
    return adminOk(send("DELETE", "/admin/faults"), "clearing the faults");
}

Json DemoServerHarness::requests() {
    HttpReply reply = get("/admin/requests");
    // A failed read also gives an empty list; the recorded failure tells it from a log without
    // entries.
    return adminOk(reply, "reading the request log") ? reply.json().value("requests", Json::array())
                                                     : Json::array();
}

QCoro::Task<Json> DemoServerHarness::requestsAsync() {
    QByteArray method("GET");
    QString path("/admin/requests");
    HttpReply reply = co_await sendAsync(method, path);
    co_return adminOk(reply, "reading the request log")
        ? reply.json().value("requests", Json::array())
        : Json::array();
}

bool DemoServerHarness::clearRequests() {
    return adminOk(send("DELETE", "/admin/requests"), "clearing the request log");
}

// Entries already in the log count too, so call clearRequests() first to wait for a new request. A
// timeout only returns false, and the caller has to assert on it.
bool DemoServerHarness::waitForRequest(const QByteArray& method, const QString& path,
                                       std::chrono::milliseconds timeout) {
    const std::string m = method.toStdString();
    const std::string p = path.toStdString();
    QDeadlineTimer deadline(timeout);
    while (true) {
        for (const auto& entry : requests()) {
            if (entry.value("method", std::string()) == m &&
                entry.value("path", std::string()) == p) {
                return true;
            }
        }
        // Checked after the scan, so even a zero timeout looks at the log once.
        if (deadline.hasExpired()) {
            return false;
        }
        // The log line is written just after the answer: give it a moment.
        processUntil([] { return false; }, 20ms);
    }
}

bool DemoServerHarness::seedResume(const std::string& trackId, qint64 positionMs, bool wasPlaying) {
    return adminOk(
        sendJson("PUT", "/admin/resume", {},
                 {{"track_id", trackId}, {"position_ms", positionMs}, {"was_playing", wasPlaying}}),
        "seeding the resume record");
}

Json DemoServerHarness::resume() {
    HttpReply reply = get("/admin/resume");
    // A null value stands for a failed read.
    return adminOk(reply, "reading the resume record") ? reply.json() : Json();
}

bool DemoServerHarness::createSession(const std::string& id, bool virtualHost) {
    return adminOk(
        sendJson("POST", "/admin/rift/sessions", {}, {{"id", id}, {"virtual_host", virtualHost}}),
        "creating a session");
}

// The session id goes into the path as given, so it must not contain characters such as "/" or
// "?".
bool DemoServerHarness::setDeviceRole(const std::string& sessionId, const std::string& deviceId,
                                      const std::string& role) {
    return adminOk(
        sendJson("POST", "/admin/rift/sessions/" + QString::fromStdString(sessionId) + "/devices",
                 {}, {{"device_id", deviceId}, {"role", role}}),
        "setting a device's role");
}

Json DemoServerHarness::session(const std::string& id) {
    HttpReply reply = get("/admin/rift/sessions/" + QString::fromStdString(id));
    return adminOk(reply, "reading a session") ? reply.json() : Json();
}

}  // namespace vorelune::test
