/*
 * Runs a demo server program as a child process and talks HTTP to it, so that a test sees what a
 * client would see. A run goes start(), requests, stop(): start() stores the port the server
 * printed, url() builds addresses from it, and send() turns each answer into an HttpReply.
 * signIn() walks through the sign-in page with such requests and returns the tokens, whose access
 * part serves as the bearer of later ones. Waits go through processUntil() with a time limit. log_
 * keeps the server's error output, even after stop(), until the next successful start() clears it.
 */
#include "demo_server/demo_server_fixture.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>
#include <chrono>

#include "support/async.h"

namespace vorelune::test {

using namespace std::chrono_literals;

Json HttpReply::json() const {
    // With exceptions switched off, a bad body yields a discarded value, which is reported as a
    // test failure instead of a throw from the parser.
    Json parsed = Json::parse(body.toStdString(), nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << "not JSON: " << body.left(200).toStdString();
    return parsed;
}

DemoServerProcess::DemoServerProcess(QString dataDir) : dataDir_(std::move(dataDir)) {}

DemoServerProcess::~DemoServerProcess() {
    // Ends the child even when a test returns early on a failed assertion. After an explicit
    // stop() process_ is null and this does nothing.
    stop();
}

void DemoServerProcess::start(const QStringList& switches) {
    ASSERT_FALSE(process_) << "already running";
    process_ = std::make_unique<QProcess>();
    process_->setProgram(QStringLiteral(VORELUNE_DEMO_SERVER_PATH));
    // Port 0 lets the system pick a free port, so the real one must be read from the output below.
    process_->setArguments(QStringList{"--port", "0", "--data-dir", dataDir_} + switches);
    process_->start();
    QByteArray out;
    static const QRegularExpression listening(R"(listening on http://127\.0\.0\.1:(\d+))");
    QRegularExpressionMatch match;
    // Output arrives in pieces, so it is collected in out and matched again each time. A server
    // that exits also ends the wait, which is why the assertion asks for a match as well.
    bool ready = processUntil(
        [&] {
            out += process_->readAllStandardOutput();
            match = listening.match(QString::fromUtf8(out));
            return match.hasMatch() || process_->state() == QProcess::NotRunning;
        },
        15s);
    ASSERT_TRUE(ready && match.hasMatch()) << "server did not start: " << out.toStdString()
                                           << process_->readAllStandardError().toStdString();
    log_.clear();
    port_ = match.captured(1).toInt();
}

void DemoServerProcess::stop() {
    if (!process_) {
        return;
    }
    // A polite request first, then kill() after 10 s. The forced end still fails the test, because
    // ended keeps the result of the first wait.
    process_->terminate();
    bool ended = processUntil([&] { return process_->state() == QProcess::NotRunning; }, 10s);
    if (!ended) {
        process_->kill();
        processUntil([&] { return process_->state() == QProcess::NotRunning; }, 5s);
    }
    EXPECT_TRUE(ended) << "server ignored SIGTERM";
    EXPECT_EQ(process_->exitStatus(), QProcess::NormalExit);
    // Must come before the reset, since unread output is lost with the QProcess.
    log_ += process_->readAllStandardError();
    EXPECT_EQ(process_->exitCode(), 0) << log_.toStdString();
    process_.reset();
}

// Waits up to 5 s for the text but returns the log either way, so the caller has to check it. Once
// the server is stopped, just the stored text is searched.
QByteArray DemoServerProcess::log(const QByteArray& expected) {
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

QString DemoServerProcess::url(const QString& pathAndQuery) const {
    // The path goes in last: an escape in it such as %2F would otherwise be taken for a
    // placeholder by a following arg().
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(pathAndQuery);
}

HttpReply DemoServerProcess::send(const QByteArray& method, const QString& pathAndQuery,
                                  const std::string& bearer, const QByteArray& body,
                                  const QMap<QByteArray, QByteArray>& headers) {
    QNetworkRequest request{QUrl(url(pathAndQuery))};
    // A redirect is handed back with its own status instead of being followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    if (!bearer.empty()) {
        request.setRawHeader("Authorization", "Bearer " + QByteArray::fromStdString(bearer));
    }
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        request.setRawHeader(it.key(), it.value());
    }
    QNetworkReply* reply = body.isEmpty() && method == "GET"
                               ? network_.get(request)
                               : network_.sendCustomRequest(request, method, body);
    HttpReply out;
    bool done = processUntil([&] { return reply->isFinished(); }, 20s);
    EXPECT_TRUE(done) << "no answer to " << method.toStdString() << " "
                      << pathAndQuery.toStdString();
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    for (const auto& [name, value] : reply->rawHeaderPairs()) {
        out.headers.insert(name.toLower(), value);
    }
    out.body = reply->readAll();
    // Qt numbers network-layer errors below 100. A 404 gives 203 and leaves transportError false;
    // a connection closed too early gives 2 and sets it.
    QNetworkReply::NetworkError error = reply->error();
    // HTTP error statuses are answers, not transport failures.
    out.transportError = error != QNetworkReply::NoError && error < 100;
    reply->deleteLater();
    return out;
}

Tokens DemoServerProcess::signIn() {
    // The counter gives each sign-in its own state: a value of 1 makes "fixture-state-000001". The
    // same state ties the start, approval and status requests together.
    QString state = QStringLiteral("fixture-state-%1").arg(++flows_, 6, 10, QLatin1Char('0'));
    HttpReply started = get("/api/vorelune/apps/v2/sso/start?platform=linux&state=" + state);
    EXPECT_EQ(started.status, 200);
    Json data = started.json()["data"];
    QUrl page(QString::fromStdString(data.value("authorize_url", std::string())));
    EXPECT_EQ(page.port(), port_);

    // Path and query alone are passed on, as url() adds the host and port again.
    HttpReply form = get(page.path() + "?" + page.query());
    EXPECT_EQ(form.status, 200);
    EXPECT_TRUE(form.body.contains("Se connecter"));

    HttpReply approved = send("POST", page.path(), {}, "action=approve&state=" + state.toUtf8(),
                              {{"Content-Type", "application/x-www-form-urlencoded"}});
    EXPECT_EQ(approved.status, 200);

    HttpReply status = get("/api/vorelune/apps/v2/sso/status?state=" + state);
    Json tokens = status.json()["data"];
    EXPECT_TRUE(tokens.contains("access_token")) << tokens.dump();
    return Tokens{tokens.value("access_token", std::string()),
                  tokens.value("refresh_token", std::string()), tokens.value("expires_in", 0)};
}

}  // namespace vorelune::test
