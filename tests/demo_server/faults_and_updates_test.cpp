/*
 * Checks the faults a demo server can be told to produce, its update store and its command line.
 * The fixture tests start the server with the switches under study, sign in where a token is
 * needed, and compare replies with what those switches should cause. Several of them restart the
 * server within one test, so each run has to be stopped before the next set of switches. The
 * command-line test works without the fixture and runs the program directly, looking at its output
 * and exit code.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QElapsedTimer>

#include "demo_server/demo_server_fixture.h"

using namespace vorelune::test;

namespace {

// A complete query from version 0.1.0, older than the 0.2.0 on offer, so a plain check finds an
// update.
const QString kCheck =
    "/api/v1/apps/vorelune/updates?current_version=0.1.0&platform=macos&arch=universal"
    "&channel=stable";

}  // namespace

TEST_F(DemoServerTest, GatewayErrorsSpareTheSignInPageAndFaultPathsNarrowThem) {
    // A rate of 1 fails each request the fault applies to, which makes the outcome certain. The
    // fault path confines it to the catalogue, so favourites still answer 200.
    server_.start({"--fail-rate-5xx", "1", "--fault-path", "/api/vorelune/apps/v2/catalog"});
    Tokens tokens = server_.signIn();  // outside the fault path: it works
    HttpReply failed = server_.get(kApi + "/catalog/albums", tokens.access);
    EXPECT_TRUE(failed.status == 502 || failed.status == 503 || failed.status == 504)
        << failed.status;
    EXPECT_EQ(failed.header("x-demo-fault"), "gateway");
    EXPECT_EQ(server_.get(kApi + "/library/favorites", tokens.access).status, 200);
    server_.stop();

    server_.start({"--fail-rate-5xx", "1"});
    // This state is never registered, because the start request is itself answered with a fault.
    // The sign-in page then refuses it with its own 400, which shows that the real handler ran and
    // no gateway error was put in its place.
    const QString state = "gateway-state-0000001";
    EXPECT_NE(server_.get(kApi + "/sso/start?state=" + state).status, 200);
    EXPECT_EQ(server_.get("/sso/authorize?state=" + state).status, 400);  // reached, not faked
    server_.stop();

    // A share of the requests, reproducible with the seed.
    auto statuses = [&](const QStringList& switches) {
        // Each call is a full server run, so the random sequence begins afresh and two runs with
        // the same seed can be compared request by request.
        server_.start(switches);
        std::vector<int> out;
        for (int i = 0; i < 40; ++i) {
            out.push_back(server_.get(kApi + "/theme").status);
        }
        server_.stop();
        return out;
    };
    std::vector<int> first = statuses({"--fail-rate-5xx", "0.5", "--seed", "7"});
    std::vector<int> second = statuses({"--fail-rate-5xx", "0.5", "--seed", "7"});
    EXPECT_EQ(first, second);
    long ok = std::count(first.begin(), first.end(), 200);
    // At a rate of 0.5 about 20 of the 40 requests should succeed. The wide band, 6 to 34, merely
    // rules out a rate that is ignored or applied to nearly everything.
    EXPECT_TRUE(ok > 5 && ok < 35) << ok;
}

TEST_F(DemoServerTest, DroppedConnectionsBreakOffMidBody) {
    // Two fault paths add up: theme and stream are both cut off, while sign-in lies outside them
    // and still works.
    server_.start({"--drop-rate", "1", "--fault-path", "/api/vorelune/apps/v2/theme",
                   "--fault-path", "/api/vorelune/apps/v2/stream"});
    Tokens tokens = server_.signIn();
    HttpReply theme = server_.get(kApi + "/theme");
    EXPECT_TRUE(theme.transportError);
    // The headers arrive whole and announce the full length, so a shorter body proves that the
    // break came after them.
    EXPECT_LT(theme.body.size(), theme.header("content-length").toLongLong());
    HttpReply stream =
        server_.send("GET", kApi + "/stream/tr-001", tokens.access, {}, {{"Range", "bytes=1000-"}});
    EXPECT_TRUE(stream.transportError);
    EXPECT_LT(stream.body.size(), stream.header("content-length").toLongLong());
    // The log keeps the status that was sent, 200, next to the word "dropped". log() waits for the
    // entry, which may arrive later than the broken reply.
    EXPECT_TRUE(server_.log("dropped").contains("GET /api/vorelune/apps/v2/theme 200 dropped"));
}

TEST_F(DemoServerTest, LatencyAndSwitchedOffFeatures) {
    server_.start({"--latency-ms", "300", "--feature-off", "search", "--feature-off", "theme"});
    Tokens tokens = server_.signIn();
    QElapsedTimer timer;
    // Started after signIn(), whose own requests are delayed too and would otherwise count towards
    // the 300 ms.
    timer.start();
    HttpReply search = server_.get(kApi + "/catalog/search?q=valse", tokens.access);
    // A lower bound alone: a slow machine may take longer, but the delay must not be shorter.
    EXPECT_GE(timer.elapsed(), 300);
    // A successful status with "ok" false and the feature named.
    EXPECT_EQ(search.status, 200);
    Json body = search.json();
    EXPECT_EQ(body["ok"], false);
    EXPECT_EQ(body["feature"], "search");
    EXPECT_EQ(server_.get(kApi + "/theme").json()["feature"], "theme");
    // Without the theme the bootstrap document carries no palette either.
    Json boot = server_.get(kApi + "/bootstrap", tokens.access).json()["data"];
    // A feature that is off shows in two ways here: theme data is left out, while search is still
    // listed among the capabilities as false.
    EXPECT_FALSE(boot.contains("theme"));
    EXPECT_EQ(boot["capabilities"]["search"], false);
}

TEST_F(DemoServerTest, UpdateStoreOffersAnArtefactWhoseDigestMatchesItsBytes) {
    server_.start();
    HttpReply check = server_.get(kCheck);
    ASSERT_EQ(check.status, 200);
    Json info = check.json()["data"];
    EXPECT_EQ(info["available"], true);
    EXPECT_EQ(info["version"], "0.2.0");
    EXPECT_FALSE(info["releaseNotes"].get<std::string>().empty());
    Json artifact = info["artifact"];
    HttpReply download = server_.get(QString::fromStdString(artifact["url"]));
    ASSERT_EQ(download.status, 200);
    EXPECT_EQ(download.body.size(), artifact["size"].get<qint64>());
    // The digest is computed from the downloaded bytes and compared as lower-case hex, the form
    // toHex() produces.
    EXPECT_EQ(QCryptographicHash::hash(download.body, QCryptographicHash::Sha256).toHex(),
              QByteArray::fromStdString(artifact["sha256"]));
    EXPECT_NE(artifact["fileName"].get<std::string>().find("0.2.0"), std::string::npos);

    // The same query from 0.2.0, the version on offer: being up to date is a normal answer with
    // "available" false, not an error.
    HttpReply current = server_.get(
        "/api/v1/apps/vorelune/updates?current_version=0.2.0&platform=macos&arch=universal"
        "&channel=stable");
    EXPECT_EQ(current.json()["data"]["available"], false);
    // Platform, arch and channel are missing here, which is refused with 400 instead of being
    // filled in with defaults.
    HttpReply incomplete = server_.get("/api/v1/apps/vorelune/updates?current_version=0.1.0");
    EXPECT_EQ(incomplete.status, 400);
    EXPECT_EQ(incomplete.json()["error"]["code"], "invalid_parameters");
    EXPECT_EQ(server_.get("/downloads/other.bin").status, 404);
}

TEST_F(DemoServerTest, UpdateStoreFaults) {
    // One server run: its switches and the answer expected to the update check. The tests below
    // read the fault's name from switches[1], so it must stay the second entry.
    struct Case {
        QStringList switches;
        int status;
        const char* code;  // store error code, or "" for a successful check
    };
    const Case cases[] = {
        {{"--update-error", "rate_limited"}, 429, "rate_limited"},
        {{"--update-error", "not_found"}, 404, "not_found"},
        {{"--update-fault", "sha256"}, 200, ""},
        {{"--update-fault", "size"}, 200, ""},
    };
    for (const auto& c : cases) {
        server_.start(c.switches);
        HttpReply check = server_.get(kCheck);
        EXPECT_EQ(check.status, c.status) << c.switches.join(' ').toStdString();
        if (*c.code) {
            EXPECT_EQ(check.json()["error"]["code"], c.code);
            EXPECT_TRUE(check.json()["error"]["message"].is_string());
        } else {
            Json artifact = check.json()["data"]["artifact"];
            QByteArray bytes = server_.get(QString::fromStdString(artifact["url"])).body;
            // Both checks are made for either fault. With "sha256" the digest must differ while
            // the size agrees; with "size" it is the other way round.
            bool digestOk = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() ==
                            QByteArray::fromStdString(artifact["sha256"]);
            bool sizeOk = bytes.size() == artifact["size"].get<qint64>();
            // Exactly the announced fault, nothing else.
            EXPECT_EQ(digestOk, c.switches[1] != "sha256");
            EXPECT_EQ(sizeOk, c.switches[1] != "size");
        }
        // The next case needs a new process, as the switches are given at start.
        server_.stop();
    }
}

TEST(DemoServerCommandLine, RejectsUnknownSwitchesAndDocumentsTheKnownOnes) {
    QProcess help;
    help.start(demoServerProgram(), {"--help"});
    ASSERT_TRUE(help.waitForFinished(10000));
    EXPECT_EQ(help.exitCode(), 0);
    QByteArray text = help.readAllStandardOutput();
    for (const char* option :
         {"--port", "--data", "--data-dir", "--latency-ms", "--fail-rate-5xx", "--drop-rate",
          "--expire-tokens-after-s", "--force-401-once", "--access-ttl-s", "--auto-approve",
          "--catalog-size", "--store-port", "--fault", "--rift-device", "/admin/faults",
          "/admin/requests", "/admin/resume", "/admin/rift/sessions"}) {
        EXPECT_TRUE(text.contains(option)) << option;
    }
    // Each list must be refused: a missing data folder, an unknown switch, values out of range
    // such as a rate of 1.5 or port 99999, or one port given twice. "nan" deserves its own case
    // because comparing it with either bound is false, so a simple range test would let it
    // through.
    for (const QStringList& args :
         {QStringList{"--data-dir", "/tmp/x", "--bogus"}, QStringList{"--port", "8750"},
          QStringList{"--data-dir", "/tmp/x", "--drop-rate", "1.5"},
          QStringList{"--data-dir", "/tmp/x", "--port", "99999"},
          QStringList{"--data-dir", "/tmp/x", "--fail-rate-5xx", "nan"},
          QStringList{"--data", "/tmp/x", "--fault", "418"},
          QStringList{"--data", "/tmp/x", "--fault", "latency"},
          QStringList{"--data", "/tmp/x", "--catalog-size", "10"},
          QStringList{"--data", "/tmp/x", "--port", "9000", "--store-port", "9000"},
          QStringList{"--data", "/tmp/x", "--rift-device", "tablet=boss"}}) {
        QProcess bad;
        bad.start(demoServerProgram(), args);
        ASSERT_TRUE(bad.waitForFinished(10000));
        // Exit code 2 sets a refused command line apart from a normal end with 0, and the message
        // must point the user to --help.
        EXPECT_EQ(bad.exitCode(), 2) << args.join(' ').toStdString();
        EXPECT_TRUE(bad.readAllStandardError().contains("--help"));
    }
}
