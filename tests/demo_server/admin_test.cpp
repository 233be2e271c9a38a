/*
 * Starts the demo server and checks what its command line options and admin endpoints do to the
 * answers clients get. The tests arm faults, seed a resume record or set device roles through the
 * admin side, then send ordinary requests and read the effect there or in the request log. Most
 * steps depend on those before them, because a counted fault is used up by the next matching
 * request and the roles and records stay until changed. Where a test reads the log, it first waits
 * for the entry it needs.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTimer>

#include "core/models/resume_info.h"
#include "core/models/track.h"
#include "demo_server/demo_server_fixture.h"
#include "support/async.h"

using namespace vorelune::test;

namespace {

// Names an old version, so that the store has an artifact to offer. It is a path without a host,
// to be sent to the main address or put behind the store's.
const QString kCheck =
    "/api/v1/apps/vorelune/updates?current_version=0.1.0&platform=linux&arch=x86_64"
    "&channel=stable";

bool isJson(const QByteArray& body) {
    // With exceptions switched off, broken text gives a discarded value instead of a throw.
    return !Json::parse(body.toStdString(), nullptr, false).is_discarded();
}

}  // namespace

TEST_F(DemoServerTest, FaultRulesFromTheCommandLineAndTheAdminEndpoint) {
    // A rule reads as kind, "x" and count, "@" and path prefix: here a 503 for the next two
    // requests under the catalog.
    ASSERT_TRUE(server_.start({"--fault", "503x2@/api/vorelune/apps/v2/catalog"}));
    Tokens tokens = server_.signIn();  // outside the rule's prefix
    const QString albums = kApi + "/catalog/albums";
    for (int i = 0; i < 2; ++i) {
        HttpReply failed = server_.get(albums, tokens.access);
        EXPECT_EQ(failed.status, 503);
        EXPECT_EQ(failed.header("x-demo-fault"), "gateway");
        EXPECT_FALSE(isJson(failed.body)) << "a gateway answers in plain text";
    }
    EXPECT_EQ(server_.get(albums, tokens.access).status, 200) << "two requests only";

    // What the one request after arming a rule must show.
    struct Case {
        const char* ruleText;
        int status;     // 0: the connection breaks off
        bool envelope;  // a JSON envelope with "ok" false
        const char* mark;
    };
    const Case cases[] = {
        {"500x1", 500, true, "status-500"},
        {"404x1", 404, true, "status-404"},
        {"401x1", 401, true, "status-401"},
        {"504x1", 504, false, "gateway"},
        {"feature:catalogx1", 200, true, "feature"},
        {"malformedx1", 200, false, "malformed"},
        {"dropx1", 0, false, "dropped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ruleText);
        ASSERT_TRUE(server_.armFault(c.ruleText));
        HttpReply reply = server_.get(albums, tokens.access);
        // A broken connection has no status, headers or body, so the other columns, the mark
        // included, are not compared.
        if (c.status == 0) {
            EXPECT_TRUE(reply.transportError);
        } else {
            EXPECT_EQ(reply.status, c.status);
            EXPECT_EQ(reply.header("x-demo-fault"), c.mark);
            // A gateway fault and a malformed one both fail to parse, while the feature fault is a
            // proper envelope under status 200.
            EXPECT_EQ(isJson(reply.body), c.envelope);
            if (c.envelope) {
                EXPECT_EQ(reply.json()["ok"], false);
            }
        }
        if (c.status == 401) {
            EXPECT_TRUE(reply.header("www-authenticate").contains("invalid_token"));
        }
        if (QByteArray(c.ruleText).startsWith("feature")) {
            EXPECT_EQ(reply.json()["feature"], "catalog");
        }
        // The malformed body still claims to be JSON, so a client can't tell from the header and
        // has to survive the parse.
        if (QByteArray(c.ruleText).startsWith("malformed")) {
            EXPECT_TRUE(reply.header("content-type").startsWith("application/json"));
        }
        // Also makes sure that nothing of this rule is left over for the next row.
        EXPECT_EQ(server_.get(albums, tokens.access).status, 200) << "one request only";
    }

    // Latency, and a rule narrowed to one path.
    ASSERT_TRUE(server_.armFault("latency:300x1"));
    // Armed together with the latency rule. The albums request does not match this path, so it
    // takes the delay and leaves the 502 for the theme.
    ASSERT_TRUE(server_.armFault("502x1@/api/vorelune/apps/v2/theme"));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(server_.get(albums, tokens.access).status, 200);
    EXPECT_GE(timer.elapsed(), 300);
    EXPECT_EQ(server_.get(kApi + "/theme").status, 502);

    // A rule without count or path holds everywhere until cleared, except on the
    // browser sign-in page and the admin endpoints.
    ASSERT_TRUE(server_.armFault("503"));
    EXPECT_EQ(server_.get(albums, tokens.access).status, 503);
    EXPECT_EQ(server_.get(kApi + "/theme").status, 503);
    EXPECT_EQ(server_.sendJson("POST", "/api/auth/refresh", {}, {{"refresh_token", tokens.refresh}})
                  .status,
              503);
    // The page's own answer to an unknown state. The 503 rule would show here if it reached the
    // page.
    EXPECT_EQ(server_.get("/sso/authorize?state=never-started-state-01").status, 400);
    // Just the last rule is listed, although many were armed before it: a rule whose count is used
    // up leaves the list.
    Json armed = server_.get("/admin/faults").json()["faults"];
    ASSERT_EQ(armed.size(), 1u);
    EXPECT_EQ(armed[0]["status"], 503);
    // Null stands for "no count", so the rule stays until it is cleared.
    EXPECT_TRUE(armed[0]["remaining"].is_null());
    ASSERT_TRUE(server_.clearFaults());
    EXPECT_EQ(server_.get(albums, tokens.access).status, 200);

    // The structured form, several at once, and refused rules.
    HttpReply several = server_.sendJson(
        "POST", "/admin/faults", {},
        {{"faults",
          {Json{{"kind", "status"}, {"status", 500}, {"count", 1}, {"path", "/api/vorelune"}},
           "feature:themex1"}}});
    EXPECT_EQ(several.status, 201);
    EXPECT_EQ(several.json()["faults"].size(), 2u);
    // The 500 rule's prefix covers the theme path too, so this request comes first to use it up.
    EXPECT_EQ(server_.get(albums, tokens.access).status, 500);
    EXPECT_EQ(server_.get(kApi + "/theme").json()["feature"], "theme");
    // In turn: a status that is not accepted, latency without a duration in both forms, a count of
    // zero, an unknown feature, and a path without its leading slash.
    for (const Json& bad : {Json{{"fault", "999"}}, Json{{"fault", "latency"}},
                            Json{{"kind", "latency"}}, Json{{"fault", "503x0"}},
                            Json{{"fault", "feature:nothing"}}, Json{{"fault", "503@catalog"}}}) {
        EXPECT_EQ(server_.sendJson("POST", "/admin/faults", {}, bad).status, 400) << bad.dump();
    }
    EXPECT_EQ(
        server_
            .send("POST", "/admin/faults", {}, "{not json", {{"Content-Type", "application/json"}})
            .status,
        400);
    // The refused rules armed nothing, and the two accepted ones are used up.
    EXPECT_TRUE(server_.get("/admin/faults").json()["faults"].empty());
}

TEST_F(DemoServerTest, RequestLogTellsWhatCameWithoutAnySecret) {
    ASSERT_TRUE(server_.start({"--fault", "504x1@/api/vorelune/apps/v2/library"}));
    Tokens tokens = server_.signIn();
    HttpReply refreshed =
        server_.sendJson("POST", "/api/auth/refresh", {}, {{"refresh_token", tokens.refresh}});
    ASSERT_EQ(refreshed.status, 200);
    // From here on the new token is used; the log is searched for the old one as well.
    const std::string access = refreshed.json()["access_token"];
    // Three requests to one path end in 504, 200 and 401, so that find() can tell their log
    // entries apart by status.
    EXPECT_EQ(server_.get(kApi + "/library/favorites", access).status, 504);
    EXPECT_EQ(server_.get(kApi + "/library/favorites", access).status, 200);
    EXPECT_EQ(server_.get(kApi + "/library/favorites").status, 401);
    // The entry may not be there yet when the reply arrives, so it is waited for.
    ASSERT_TRUE(server_.waitForRequest("GET", kApi + "/library/favorites"));

    HttpReply reply = server_.get("/admin/requests");
    const std::string raw = reply.body.toStdString();
    // Searches the raw text of the log, so a secret is found whichever field it sits in.
    for (const std::string& secret :
         {tokens.access, tokens.refresh, access, std::string("harness-state-")}) {
        EXPECT_EQ(raw.find(secret), std::string::npos) << "a secret in the log";
    }
    EXPECT_EQ(raw.find("/admin/"), std::string::npos) << "admin requests stay out";
    Json log = server_.requests();
    // Returns the first entry that matches method, path and status together.
    auto find = [&](const char* method, const QString& path, int status) -> Json {
        for (const auto& e : log) {
            if (e["method"] == method && e["path"] == path.toStdString() && e["status"] == status) {
                return e;
            }
        }
        // Reading a key of this null gives null again, which equals neither true nor false. A
        // missing entry therefore fails the authorization checks below instead of throwing.
        return nullptr;
    };
    Json start = find("GET", kApi + "/sso/start", 200);
    ASSERT_TRUE(start.is_object()) << log.dump();
    // The log tells whether a request came with an authorization, as true or false.
    EXPECT_EQ(start["authorization"], false);
    EXPECT_EQ(start["origin"], "api");
    EXPECT_EQ(find("POST", "/sso/authorize", 200)["authorization"], false);
    Json gateway = find("GET", kApi + "/library/favorites", 504);
    EXPECT_EQ(gateway["fault"], "gateway");
    EXPECT_EQ(gateway["authorization"], true);
    Json ok = find("GET", kApi + "/library/favorites", 200);
    EXPECT_TRUE(ok["fault"].is_null());
    EXPECT_EQ(ok["authorization"], true);
    // The request without a token, told from the two above by its status.
    EXPECT_EQ(find("GET", kApi + "/library/favorites", 401)["authorization"], false);

    ASSERT_TRUE(server_.clearRequests());
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(DemoServerTest, UpdateStoreOnItsOwnPort) {
    // Port 0 leaves the choice of a free port to the system. Without the option the store shares
    // the main address, as the harness test at the end checks.
    ASSERT_TRUE(server_.start({"--store-port", "0"}));
    ASSERT_NE(server_.storeUrl(), server_.baseUrl());
    HttpReply check = server_.get(server_.storeUrl() + kCheck);
    ASSERT_EQ(check.status, 200);
    Json artifact = check.json()["data"]["artifact"];
    // A path, resolved against the store's own address.
    const QString url = QString::fromStdString(artifact["url"]);
    ASSERT_TRUE(url.startsWith("/"));
    HttpReply download = server_.get(server_.storeUrl() + url);
    ASSERT_EQ(download.status, 200);
    // The digest is computed over the bytes received and compared as lower-case hex, so the offer
    // and the file behind it must agree.
    EXPECT_EQ(QCryptographicHash::hash(download.body, QCryptographicHash::Sha256).toHex(),
              QByteArray::fromStdString(artifact["sha256"]));
    EXPECT_EQ(download.body.size(), artifact["size"].get<qint64>());
    // Store errors keep their codes on the store port.
    HttpReply incomplete =
        server_.get(server_.storeUrl() + "/api/v1/apps/vorelune/updates?current_version=0.1.0");
    // The request gave a version but no platform, architecture or channel.
    EXPECT_EQ(incomplete.status, 400);
    EXPECT_EQ(incomplete.json()["error"]["code"], "invalid_parameters");
    // The store serves nothing of the music server; the main port keeps the store.
    EXPECT_EQ(server_.get(server_.storeUrl() + kApi + "/theme").status, 404);
    EXPECT_EQ(server_.get(kCheck).status, 200);
    // Waits for the download itself, because its entry is the one looked up in the log.
    ASSERT_TRUE(server_.waitForRequest("GET", url));
    bool fromStore = false;
    for (const auto& e : server_.requests()) {
        // Path and origin must match in the same entry; another request to the store would not do.
        fromStore = fromStore || (e["path"] == url.toStdString() && e["origin"] == "store");
    }
    EXPECT_TRUE(fromStore);
}

TEST_F(DemoServerTest, AutoApproveSignsInWithoutTheBrowserPage) {
    ASSERT_TRUE(server_.start({"--auto-approve"}));
    const QString state = "headless-state-000001";
    // The state has to be started first, since auto-approval does not cover unknown ones.
    ASSERT_EQ(server_.get(kApi + "/sso/start?platform=linux&state=" + state).status, 200);
    // Asks for the tokens at once, with no visit to the sign-in page in between.
    Json tokens = envelopeData(server_.get(kApi + "/sso/status?state=" + state));
    ASSERT_TRUE(tokens["access_token"].is_string()) << tokens.dump();
    EXPECT_TRUE(tokens["refresh_token"].is_string());
    EXPECT_EQ(server_.get(kApi + "/bootstrap", tokens["access_token"].get<std::string>()).status,
              200);
    // Handed out once; a state that was never started is not approved.
    EXPECT_EQ(envelopeData(server_.get(kApi + "/sso/status?state=" + state))["status"], "unknown");
    EXPECT_EQ(envelopeData(server_.get(kApi + "/sso/status?state=never-started-000001"))["status"],
              "unknown");
}

TEST_F(DemoServerTest, ResumeRecordIsSeededFollowsStreamsAndSurvivesARestart) {
    ASSERT_TRUE(server_.start());
    Tokens tokens = server_.signIn();
    // Fetches the record anew on each call and reads it through the app's own model, so the
    // server's field names are checked along with the values.
    auto resume = [&](const std::string& access) {
        return vorelune::ResumeInfo::fromJson(
            envelopeData(server_.get(kApi + "/playback/resume-active", access)));
    };
    // Seeded as paused, so that the change to playing below can be put down to the stream request.
    ASSERT_TRUE(server_.seedResume("tr-030", 12000, false));
    EXPECT_EQ(resume(tokens.access).track().id(), "tr-030");
    EXPECT_EQ(resume(tokens.access).positionMs(), 12000);
    EXPECT_FALSE(resume(tokens.access).wasPlaying());

    // Many ranges of one track move the record once, to its start.
    for (const char* range : {"bytes=0-99", "bytes=5000-5999"}) {
        // The second range begins at byte 5000, yet the position must stay 0: a range is not read
        // as a place in the track.
        EXPECT_EQ(
            server_.send("GET", kApi + "/stream/tr-031", tokens.access, {}, {{"Range", range}})
                .status,
            206);
    }
    EXPECT_EQ(resume(tokens.access).track().id(), "tr-031");
    EXPECT_EQ(resume(tokens.access).positionMs(), 0);
    EXPECT_TRUE(resume(tokens.access).wasPlaying());
    EXPECT_EQ(server_.get(kApi + "/stream/tr-999", tokens.access).status, 404);
    EXPECT_EQ(resume(tokens.access).track().id(), "tr-031") << "an unknown track moves nothing";

    // Refused seeds.
    EXPECT_EQ(server_.sendJson("PUT", "/admin/resume", {}, {{"track_id", "tr-999"}}).status, 404);
    EXPECT_EQ(server_.sendJson("PUT", "/admin/resume", {}, {{"position_ms", 5}}).status, 400);
    EXPECT_EQ(
        server_.send("PUT", "/admin/resume", {}, "[1,", {{"Content-Type", "application/json"}})
            .status,
        400);

    server_.stop();
    ASSERT_TRUE(server_.start());
    // The refresh token must outlive the restart as well. The new access token comes from it, and
    // the old one is not relied on.
    HttpReply refreshed =
        server_.sendJson("POST", "/api/auth/refresh", {}, {{"refresh_token", tokens.refresh}});
    ASSERT_EQ(refreshed.status, 200);
    EXPECT_EQ(resume(refreshed.json()["access_token"]).track().id(), "tr-031");
}

TEST_F(DemoServerTest, AdminMakesDevicesHostOrFollowInASession) {
    ASSERT_TRUE(server_.start());
    ASSERT_TRUE(server_.createSession("duo"));
    // The role is set by device name before the phone has sent anything.
    ASSERT_TRUE(server_.setDeviceRole("duo", "phone", "host"));
    Tokens phone = server_.signIn();
    Tokens laptop = server_.signIn();
    const QString doc = kApi + "/rift/sessions/duo";
    // Publishes a playback state for a device. Among the calls here, this is the one that carries
    // a token and a device name together, so it has to come before a read by token can show the
    // device's role.
    auto publish = [&](const Tokens& who, const char* device, const char* track) {
        Json body = {
            {"device_id", device},
            {"state",
             {{"playback", {{"track_id", track}, {"position_seconds", 3}, {"is_playing", true}}},
              {"queue", {track}}}}};
        return server_.sendJson("PATCH", doc + "/state", who.access, body).status;
    };
    EXPECT_EQ(publish(phone, "phone", "tr-040"), 200);
    // A listener's state is accepted with 200 but must not move the session, which still shows
    // tr-040 below.
    EXPECT_EQ(publish(laptop, "laptop", "tr-077"), 200);

    Json seenByLaptop = envelopeData(server_.get(doc, laptop.access));
    EXPECT_EQ(seenByLaptop["role"], "listener");
    EXPECT_EQ(seenByLaptop["playback"]["track_id"], "tr-040") << "it follows the phone";
    EXPECT_EQ(envelopeData(server_.get(doc, phone.access))["role"], "host");

    // The roles swap: the laptop leads once it publishes.
    ASSERT_TRUE(server_.setDeviceRole("duo", "laptop", "host"));
    // The phone was never demoted by name: making the laptop host turns it into a listener. The
    // roles change at once, but the laptop's track is expected just after it has published.
    EXPECT_EQ(envelopeData(server_.get(doc, phone.access))["role"], "listener");
    EXPECT_EQ(envelopeData(server_.get(doc, laptop.access))["role"], "host");
    EXPECT_EQ(publish(laptop, "laptop", "tr-078"), 200);
    EXPECT_EQ(envelopeData(server_.get(doc, phone.access))["playback"]["track_id"], "tr-078");
    // The admin view names the host by device and not by role, which confirms the swap from the
    // other side.
    Json owner = server_.session("duo");
    EXPECT_EQ(owner["session"]["host_device_id"], "laptop");

    // Refused changes.
    EXPECT_EQ(server_
                  .sendJson("POST", "/admin/rift/sessions/none/devices", {},
                            {{"device_id", "x"}, {"role", "host"}})
                  .status,
              404);
    EXPECT_EQ(server_
                  .sendJson("POST", "/admin/rift/sessions/duo/devices", {},
                            {{"device_id", "x"}, {"role", "boss"}})
                  .status,
              400);
    EXPECT_EQ(server_.sendJson("POST", "/admin/rift/sessions", {}, {{"id", "duo"}}).status, 409);
    // An id with a slash is refused; in the session's URL it would split into two path segments.
    EXPECT_EQ(server_.sendJson("POST", "/admin/rift/sessions", {}, {{"id", "a/b"}}).status, 400);
}

TEST_F(DemoServerTest, DeviceRolesGivenOnTheCommandLine) {
    // Device and role are joined by "=". No session is named, and the role shows up in
    // demo-session.
    ASSERT_TRUE(server_.start({"--rift-device", "tablet=host"}));
    Tokens tablet = server_.signIn();
    Json body = {
        {"device_id", "tablet"},
        {"state",
         {{"playback", {{"track_id", "tr-005"}, {"is_playing", true}}}, {"queue", {"tr-005"}}}}};
    // Ties this sign-in to the name "tablet", which the role was given to.
    ASSERT_EQ(
        server_.sendJson("PATCH", kApi + "/rift/sessions/demo-session/state", tablet.access, body)
            .status,
        200);
    Json doc = envelopeData(server_.get(kApi + "/rift/sessions/demo-session", tablet.access));
    EXPECT_EQ(doc["role"], "host");
    EXPECT_EQ(doc["playback"]["track_id"], "tr-005");
    // Whoever else takes part must be a listener, so the option made a host of the tablet alone.
    for (const auto& p : doc["participants"]) {
        EXPECT_EQ(p["mode"], p["device_id"] == "tablet" ? "host" : "listener") << p.dump();
    }
}

TEST(DemoServerHarnessTest, StartsAndTalksWithoutHoldingUpTheEventLoop) {
    // A harness of its own, not the fixture's, because here the start itself is under test.
    DemoServerHarness server;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // Ticks need a running event loop. If startAsync() blocked it, the counter would still be 0
    // after the wait.
    ticker.start(5);
    ASSERT_TRUE(
        vorelune::test::await(server.startAsync({"--auto-approve"}), std::chrono::seconds(30)));
    EXPECT_GT(ticks, 0);
    EXPECT_TRUE(server.baseUrl().startsWith("http://127.0.0.1:"));
    // Without a store port, both addresses are the same.
    EXPECT_EQ(server.storeUrl(), server.baseUrl());
    EXPECT_TRUE(vorelune::test::await(server.armFaultAsync("503x1@/api/vorelune/apps/v2/theme")));
    HttpReply faulted = vorelune::test::await(
        server.sendAsync(QByteArray("GET"), QStringLiteral("/api/vorelune/apps/v2/theme")));
    EXPECT_EQ(faulted.status, 503);
    ASSERT_TRUE(server.waitForRequest("GET", "/api/vorelune/apps/v2/theme"));
    Json log = vorelune::test::await(server.requestsAsync());
    ASSERT_FALSE(log.empty());
    // The theme request can be the last entry because admin requests, such as arming the fault or
    // reading the log, are not logged.
    EXPECT_EQ(log.back()["status"], 503);
}
