/*
 * Checks what a demo server keeps for a user: favourites, playlists, shared sessions and the
 * resume record. Each test signs in, changes something through the API and reads it back by
 * another request, often through the client's own Track and ResumeInfo models so that both sides
 * agree on the format. envelopeData() unwraps successful answers and fails the test if the
 * envelope is wrong; refused requests are examined as raw replies. Some tests reach past the API
 * to library.json in the data folder, to look at its permissions, to damage it before the start or
 * to find the copy moved aside.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "core/models/resume_info.h"
#include "core/models/track.h"
#include "demo_server/demo_server_fixture.h"

using namespace vorelune::test;

namespace {

// Read as the client reads them: records come in several spellings.
std::vector<std::string> ids(const Json& tracks) {
    // Keeps the order of the list, so comparing the result with a vector checks the sequence as
    // well as the members.
    std::vector<std::string> out;
    for (const auto& t : tracks) {
        out.push_back(vorelune::Track::fromJson(t).id().toStdString());
    }
    return out;
}

vorelune::ResumeInfo resumeOf(const Json& data) {
    return vorelune::ResumeInfo::fromJson(data);
}

}  // namespace

TEST_F(DemoServerTest, FavouritesAndPlaylistsSurviveARestart) {
    server_.start();
    Tokens tokens = server_.signIn();
    // Adds the track or, if it is already a favourite, removes it; the answer tells which state it
    // ended in.
    auto toggle = [&](const char* id) {
        return envelopeData(server_.sendJson("POST", kApi + "/library/favorites/toggle",
                                             tokens.access, {{"trackId", id}}));
    };
    EXPECT_EQ(toggle("tr-010")["is_favorite"], true);
    EXPECT_EQ(toggle("tr-003")["is_favorite"], true);
    EXPECT_EQ(toggle("tr-050")["is_favorite"], true);
    // The second toggle of tr-003 takes it out again, which leaves tr-010 and tr-050 for the check
    // after the restart.
    EXPECT_EQ(toggle("tr-003")["is_favorite"], false);

    Json created = envelopeData(
        server_.sendJson("POST", kApi + "/playlists", tokens.access, {{"name", "  Soirée jazz  "}}),
        201);
    const QString id = QString::fromStdString(created["id"]);
    // The name was sent with two spaces on either side and comes back trimmed.
    EXPECT_EQ(created["name"], "Soirée jazz");
    EXPECT_EQ(created["track_count"], 0);
    // tr-031 is sent twice but kept once. The list becomes 031, 032, 033 and, after the removal
    // below, 031 and 033, hence the track count of 2 further down.
    envelopeData(server_.sendJson("POST", kApi + "/playlists/" + id + "/tracks", tokens.access,
                                  {{"track_ids", {"tr-031", "tr-032", "tr-031", "tr-033"}}}));
    envelopeData(
        server_.send("DELETE", kApi + "/playlists/" + id + "/tracks/tr-032", tokens.access));
    envelopeData(server_.sendJson("PATCH", kApi + "/playlists/" + id, tokens.access,
                                  {{"name", "Jazz du soir"}}));
    // Created and deleted before the restart, so that a deletion is shown to be stored too: one
    // playlist must be left afterwards.
    Json doomed = envelopeData(
        server_.sendJson("POST", kApi + "/playlists", tokens.access, {{"name", "Éphémère"}}), 201);
    // A deletion answers with "data" present but null; envelopeData() would fail if the key were
    // missing.
    EXPECT_TRUE(
        envelopeData(server_.send("DELETE",
                                  kApi + "/playlists/" + QString::fromStdString(doomed["id"]),
                                  tokens.access))
            .is_null());

    // The library file is private to its owner.
    QFileInfo file(dataPath("library.json"));
    ASSERT_TRUE(file.exists());
    // Masks out three rights, reading by the group and reading or writing by others, and expects
    // none of them to be set.
    EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());

    // The second run uses the same data folder, so whatever is still there must have come from
    // disk.
    server_.stop();
    server_.start();
    // The refresh token from before the restart must still be accepted. This endpoint returns the
    // tokens at the top level, without the envelope, so envelopeData() cannot be used.
    HttpReply refreshed =
        server_.sendJson("POST", "/api/auth/refresh", {}, {{"refresh_token", tokens.refresh}});
    ASSERT_EQ(refreshed.status, 200);
    std::string access = refreshed.json()["access_token"];

    Json favorites = envelopeData(server_.get(kApi + "/library/favorites", access));
    EXPECT_EQ(ids(favorites), (std::vector<std::string>{"tr-010", "tr-050"}));
    for (const auto& t : favorites) {
        EXPECT_TRUE(vorelune::Track::fromJson(t).isFavorite()) << t.dump();
    }
    // The flag must also be set when the track is fetched from the catalogue, not just in the
    // favourites list.
    EXPECT_TRUE(vorelune::Track::fromJson(
                    envelopeData(server_.get(kApi + "/catalog/tracks/tr-050", access)))
                    .isFavorite());

    Json lists = envelopeData(server_.get(kApi + "/playlists", access));
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0]["name"], "Jazz du soir");
    EXPECT_EQ(lists[0]["track_count"], 2);
    EXPECT_EQ(lists[0]["cover_file"], "al-04.png");
    Json detail = envelopeData(server_.get(kApi + "/playlists/" + id, access));
    EXPECT_EQ(ids(detail["tracks"]), (std::vector<std::string>{"tr-031", "tr-033"}));
}

TEST_F(DemoServerTest, LibraryChangesAreCheckedBeforeAnythingIsStored) {
    server_.start();
    Tokens tokens = server_.signIn();
    Json created = envelopeData(
        server_.sendJson("POST", kApi + "/playlists", tokens.access, {{"name", "Route"}}), 201);
    const QString pl = kApi + "/playlists/" + QString::fromStdString(created["id"]);
    // One request that must be refused. A null body means that it is sent without one.
    struct Case {
        const char* name;
        QByteArray method;
        QString path;
        Json body;
        int status;
    };
    const Case cases[] = {
        {"toggle without trackId", "POST", kApi + "/library/favorites/toggle", Json::object(), 400},
        {"toggle of an unknown track",
         "POST",
         kApi + "/library/favorites/toggle",
         {{"trackId", "tr-999"}},
         404},
        {"blank name", "POST", kApi + "/playlists", {{"name", "   "}}, 400},
        {"name of the wrong kind", "POST", kApi + "/playlists", {{"name", 12}}, 400},
        {"name with a line break", "PATCH", pl, {{"name", "a\nb"}}, 400},
        {"name far too long", "PATCH", pl, {{"name", std::string(500, 'x')}}, 400},
        {"rename of an unknown playlist",
         "PATCH",
         kApi + "/playlists/pl-999",
         {{"name", "x"}},
         404},
        {"ids not a list", "POST", pl + "/tracks", {{"track_ids", "tr-001"}}, 400},
        {"one unknown id", "POST", pl + "/tracks", {{"track_ids", {"tr-001", "tr-999"}}}, 400},
        {"removing a track that is not there", "DELETE", pl + "/tracks/tr-001", nullptr, 404},
        {"deleting an unknown playlist", "DELETE", kApi + "/playlists/pl-999", nullptr, 404},
    };
    for (const auto& c : cases) {
        // Json::object() is not null, so the first case really sends an empty object, whereas the
        // DELETE cases take the branch without a body.
        HttpReply reply = c.body.is_null()
                              ? server_.send(c.method, c.path, tokens.access)
                              : server_.sendJson(c.method, c.path, tokens.access, c.body);
        EXPECT_EQ(reply.status, c.status) << c.name;
        // A refusal still carries the envelope, with "ok" false, beside the HTTP status.
        EXPECT_EQ(reply.json()["ok"], false) << c.name;
    }
    // Nothing of the refused requests was kept, not even the known id of the
    // partly unknown list.
    Json detail = envelopeData(server_.get(pl, tokens.access));
    EXPECT_EQ(detail["name"], "Route");
    EXPECT_TRUE(detail["tracks"].empty());
    // The toggle of an unknown track must not have left an entry either.
    EXPECT_TRUE(envelopeData(server_.get(kApi + "/library/favorites", tokens.access)).empty());
}

TEST_F(DemoServerTest, RiftSessionFollowsTheVirtualHostAndFeedsTheResumeRecord) {
    server_.start();
    Tokens tokens = server_.signIn();
    // Without a resume record the answer is a success whose data is null, not a 404.
    EXPECT_TRUE(
        envelopeData(server_.get(kApi + "/playback/resume-active", tokens.access)).is_null());

    Json session = envelopeData(server_.get(kApi + "/rift/sessions/demo-session", tokens.access));
    EXPECT_EQ(session["role"], "listener");
    EXPECT_TRUE(session["code"].is_string());
    EXPECT_TRUE(session["session"].is_object());
    // The virtual host is the sole participant: signing in and reading the session do not make the
    // caller one.
    ASSERT_EQ(session["participants"].size(), 1u);
    EXPECT_EQ(session["participants"][0]["mode"], "host");
    EXPECT_EQ(session["participants"][0]["is_self"], false);
    EXPECT_EQ(session["playback"]["is_playing"], true);
    Json queue = session["queue"];
    ASSERT_EQ(queue.size(), 10u);
    // The host's current track must be part of the queue it publishes.
    EXPECT_NE(std::find(queue.begin(), queue.end(), session["playback"]["track_id"]), queue.end());

    // Chosen to differ from the host, paused where the host is playing, so the checks below can
    // tell whose state is shown.
    Json state = {{"session", {{"host", false}}},
                  {"playback",
                   {{"track_id", "tr-015"},
                    {"position_seconds", 12},
                    {"is_playing", false},
                    {"repeat", "none"},
                    {"shuffle", false}}},
                  {"queue", {"tr-015"}},
                  {"last_command", "playback_state"}};
    Json body = {{"device_id", "device-test-1"},
                 {"state_version", 1},
                 {"updated_at", "2025-01-01T00:00:00.000Z"},
                 {"state", state}};
    envelopeData(
        server_.sendJson("PATCH", kApi + "/rift/sessions/demo-session/state", tokens.access, body));

    Json after = envelopeData(server_.get(kApi + "/rift/sessions/demo-session", tokens.access));
    // The state comes back exactly as written, the nested parts included.
    EXPECT_EQ(after["state"], state);
    EXPECT_EQ(after["state_version"], 1);
    // The caller's entry is found by is_self and not by position, so the order of participants
    // does not matter.
    bool foundSelf = false;
    for (const auto& p : after["participants"]) {
        if (p["is_self"] == true) {
            foundSelf = true;
            EXPECT_EQ(p["device_id"], "device-test-1");
            EXPECT_EQ(p["mode"], "listener");
        }
    }
    EXPECT_TRUE(foundSelf);
    // The host still leads: the follower's own state does not replace it.
    EXPECT_EQ(after["playback"]["is_playing"], true);

    // The state written to the session also becomes the resume record. Its position of 12 seconds
    // reads as 12000 ms, because the client model counts in milliseconds.
    auto resume =
        resumeOf(envelopeData(server_.get(kApi + "/playback/resume-active", tokens.access)));
    EXPECT_EQ(resume.track().id(), "tr-015");
    EXPECT_EQ(resume.positionMs(), 12000);
    EXPECT_FALSE(resume.wasPlaying());

    // Malformed writes and unknown sessions.
    body["state"] = "not an object";
    // The rest of the body is still valid, so the refusal is due to the state being a string.
    EXPECT_EQ(
        server_.sendJson("PATCH", kApi + "/rift/sessions/demo-session/state", tokens.access, body)
            .status,
        400);
    EXPECT_EQ(server_.get(kApi + "/rift/sessions/other", tokens.access).status, 404);
}

TEST_F(DemoServerTest, RiftHostModeAndTheOlderSyncPaths) {
    server_.start({"--rift-role", "host", "--rift-legacy-only", "--rift-session", "salon"});
    // Two sign-ins give two sets of tokens, which stand for two devices in the same session.
    Tokens host = server_.signIn();
    Tokens guest = server_.signIn();
    // Only the older paths answer, so the client's fallback is exercised.
    EXPECT_EQ(server_.get(kApi + "/rift/sessions/salon", host.access).status, 404);
    Json before = envelopeData(server_.get(kApi + "/sync/sessions/salon", host.access));
    EXPECT_EQ(before["role"], "host");
    // In this mode no virtual host is playing, so there is no playback to report until the real
    // host writes its state.
    EXPECT_FALSE(before.contains("playback"));

    Json playback = {{"track_id", "tr-101"},
                     {"position_seconds", 30},
                     {"is_playing", true},
                     {"repeat", "all"},
                     {"shuffle", true}};
    Json body = {{"device_id", "host-device"},
                 {"state_version", 1},
                 {"updated_at", "2025-01-01T00:00:00.000Z"},
                 {"state",
                  {{"session", {{"host", true}}},
                   {"playback", playback},
                   {"queue", {"tr-101", "tr-102"}},
                   {"last_command", "playback_state"}}}};
    envelopeData(server_.sendJson("PATCH", kApi + "/sync/sessions/salon/state", host.access, body));

    // A second device arrives after the host: it follows the host's playback.
    Json seen = envelopeData(server_.get(kApi + "/sync/sessions/salon", guest.access));
    // The role depends on the caller: the same session makes the first device host and the second
    // one listener.
    EXPECT_EQ(seen["role"], "listener");
    EXPECT_EQ(seen["playback"], playback);
    EXPECT_EQ(seen["queue"], (Json{"tr-101", "tr-102"}));
    // The host keeps its role after the guest has joined.
    Json own = envelopeData(server_.get(kApi + "/sync/sessions/salon", host.access));
    EXPECT_EQ(own["role"], "host");
}

TEST_F(DemoServerTest, ResumeRecordGivenOnTheCommandLine) {
    // The value holds track id, position in milliseconds and play state, separated by colons; the
    // checks below read back all three.
    server_.start({"--resume", "tr-020:15000:playing"});
    Tokens tokens = server_.signIn();
    Json resume = envelopeData(server_.get(kApi + "/playback/resume-active", tokens.access));
    // Pins the record to exactly four fields, so an added or missing one shows up here.
    EXPECT_EQ(resume.size(), 4u);
    EXPECT_EQ(resumeOf(resume).track().id(), "tr-020");
    EXPECT_EQ(resumeOf(resume).positionMs(), 15000);
    EXPECT_TRUE(resumeOf(resume).wasPlaying());
}

TEST_F(DemoServerTest, AnUnreadableLibraryIsMovedAsideInsteadOfOverwritten) {
    {
        // The inner scope closes the file, which flushes the broken JSON to disk before the server
        // starts and reads it.
        QFile broken(dataPath("library.json"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("{\"version\": 1, \"users\": {\"u-demo\": {\"favorites\": [tr-001");
    }
    server_.start();
    EXPECT_TRUE(server_.log("moved").contains("unreadable library file"));
    Tokens tokens = server_.signIn();
    // Makes the server store a library again, which must not touch the copy that was moved aside.
    envelopeData(server_.sendJson("POST", kApi + "/library/favorites/toggle", tokens.access,
                                  {{"trackId", "tr-001"}}));

    QFile kept(dataPath("library.json.corrupt-1"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The copy still ends where the broken text was cut off, so the old content was kept as it
    // was.
    EXPECT_TRUE(kept.readAll().endsWith("[tr-001"));
    // The server began with an empty library: the track just added is the sole favourite.
    EXPECT_EQ(ids(envelopeData(server_.get(kApi + "/library/favorites", tokens.access))),
              std::vector<std::string>{"tr-001"});
}
