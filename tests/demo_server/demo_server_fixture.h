#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QMap>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace vorelune::test {

using Json = nlohmann::ordered_json;

struct HttpReply {
    int status = 0;                        // 0 when no answer arrived
    QMap<QByteArray, QByteArray> headers;  // lower-case names
    QByteArray body;
    bool transportError = false;  // the connection failed or broke off

    Json json() const;
    QByteArray header(const char* name) const { return headers.value(QByteArray(name).toLower()); }
};

struct Tokens {
    std::string access;
    std::string refresh;
    int expiresIn = 0;
};

// The demo server as a child process on a free port, with its own data folder,
// and a small blocking HTTP client for the tests.
class DemoServerProcess {
public:
    explicit DemoServerProcess(QString dataDir);
    ~DemoServerProcess();

    // Starts the server with these extra switches; fails the test on error.
    void start(const QStringList& switches = {});
    void stop();
    // Everything the server wrote on stderr so far, after waiting (briefly) for
    // `expected` to show up: a request is logged only after its answer left.
    QByteArray log(const QByteArray& expected = {});

    QString url(const QString& pathAndQuery) const;
    HttpReply send(const QByteArray& method, const QString& pathAndQuery,
                   const std::string& bearer = {}, const QByteArray& body = {},
                   const QMap<QByteArray, QByteArray>& headers = {});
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

private:
    QString dataDir_;
    std::unique_ptr<QProcess> process_;
    QNetworkAccessManager network_;
    int port_ = 0;
    int flows_ = 0;
    QByteArray log_;
};

// One server and one data folder per test.
class DemoServerTest : public ::testing::Test {
protected:
    DemoServerTest() : server_(dir_.path()) {}

    QTemporaryDir dir_;
    DemoServerProcess server_;
};

}  // namespace vorelune::test
