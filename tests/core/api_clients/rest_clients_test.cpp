/*
 * Runs the four REST clients against a scripted loopback server and checks both directions: the
 * request a call puts on the wire, and the record, list or failure its answer turns into. A test
 * sets routes on the server, awaits calls that share one HTTP client, and then looks at the
 * results or at the requests the server recorded. Many tests are tables whose calls are stored as
 * functions, so nothing is sent before the loop has set the route for that case. The login counter
 * is shared by the whole fixture and shows whether the interceptor asked for a new sign-in.
 */
#include <gtest/gtest.h>

#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/api/clients/http_catalog_client.h"
#include "core/api/clients/http_library_client.h"
#include "core/api/clients/http_playback_client.h"
#include "core/api/clients/http_playlist_client.h"
#include "core/api/clients/response_type_error.h"
#include "core/api/clients/rest_call.h"
#include "core/api/vorelune_interceptor.h"
#include "core/http/http_client.h"
#include "core/models/record_format_error.h"
#include "support/http_test_helpers.h"
#include "support/loopback_server.h"

using namespace vorelune;
using namespace vorelune::test;

namespace {

// Has no slash at its end; the routes below add one with their own part.
const QString kApi = QStringLiteral("/api/vorelune/apps/v2");

// Wraps data as the server does on success. The interceptor takes the wrapping off again, so the
// clients get the bare data, which may also be null.
Reply envelope(const Json& data) {
    return Reply::json({{"ok", true}, {"data", data}});
}

// A small record the track reader accepts. Tests pass the same value through Track::fromJson to
// get the record they expect from a client.
Json trackJson(const std::string& id) {
    return {{"id", id}, {"title", "Titre " + id}, {"artist", "Artiste"}, {"duration_ms", 1000}};
}

// States two tracks but carries none; a test that needs them adds a tracks member itself.
Json albumJson(const std::string& id) {
    return {{"id", id}, {"title", "Album " + id}, {"track_count", 2}};
}

Json playlistJson(const std::string& id) {
    return {{"id", id}, {"name", "Liste " + id}, {"track_count", 0}};
}

// The four clients on one HTTP client that unwraps the envelope as on the wire.
class RestClientsTest : public ::testing::Test {
protected:
    // No interceptor here adds a token, unlike in the real application's chain, so an
    // Authorization header in a recorded request could only come from the clients themselves.
    void SetUp() override {
        HttpClientOptions options;
        options.baseUrl = server.baseUrl();
        options.headers.set("Accept", "application/json");
        http = HttpClient::create(options);
        http->addInterceptor(std::make_shared<VoreluneInterceptor>([this] { ++loginCalls; }));
        catalog = std::make_unique<HttpCatalogClient>(http);
        library = std::make_unique<HttpLibraryClient>(http);
        playback = std::make_unique<HttpPlaybackClient>(http);
        playlists = std::make_unique<HttpPlaylistClient>(http);
    }

    // Declared first and so destroyed last: the fixture lets go of its clients and its HTTP client
    // while the server still exists.
    LoopbackServer server;
    std::shared_ptr<HttpClient> http;
    std::unique_ptr<HttpCatalogClient> catalog;
    std::unique_ptr<HttpLibraryClient> library;
    std::unique_ptr<HttpPlaybackClient> playback;
    std::unique_ptr<HttpPlaylistClient> playlists;
    int loginCalls = 0;
};

// Runs a client call for its side effects and failure only.
template <typename T>
QCoro::Task<> discard(QCoro::Task<T> task) {
    // The task is a parameter taken by value, so it lives in this coroutine's frame until it is
    // done. Its result is dropped, but an exception passes through to whoever awaits the outer
    // task.
    co_await std::move(task);
}

// One operation of any client, its result thrown away.
using Call = std::function<QCoro::Task<>()>;

}  // namespace

TEST_F(RestClientsTest, EveryOperationSendsItsMethodPathQueryAndBody) {
    // The target is the raw request line with its query, still escaped. A body of nullopt means
    // that the request must have none. The answer needs the shape the call reads, since a wrong
    // one would make the call throw before the request is looked at.
    const struct {
        const char* label;
        Call call;
        QByteArray method;
        QByteArray target;
        std::optional<Json> body;
        Json answer;
    } cases[] = {
        {"getAlbums", [&] { return discard(catalog->getAlbums()); }, "GET",
         "/api/vorelune/apps/v2/catalog/albums", std::nullopt, Json::array()},
        {"getAlbum", [&] { return discard(catalog->getAlbum("al-01")); }, "GET",
         "/api/vorelune/apps/v2/catalog/albums/al-01", std::nullopt, albumJson("al-01")},
        {"getTracks", [&] { return discard(catalog->getTracks()); }, "GET",
         "/api/vorelune/apps/v2/catalog/tracks", std::nullopt, Json::array()},
        {"getTrack", [&] { return discard(catalog->getTrack("tr-001")); }, "GET",
         "/api/vorelune/apps/v2/catalog/tracks/tr-001", std::nullopt, trackJson("tr-001")},
        {"getLyrics", [&] { return discard(catalog->getLyrics("tr-001")); }, "GET",
         "/api/vorelune/apps/v2/catalog/tracks/tr-001/lyrics", std::nullopt,
         Json{{"lyrics", "la la"}}},
        {"search", [&] { return discard(catalog->search("nuit")); }, "GET",
         "/api/vorelune/apps/v2/catalog/search?q=nuit", std::nullopt, Json::array()},
        {"getFavorites", [&] { return discard(library->getFavorites()); }, "GET",
         "/api/vorelune/apps/v2/library/favorites", std::nullopt, Json::array()},
        {"toggleFavorite",
         [&] {
             // Already a task without a result, so it needs no discard.
             return library->toggleFavorite({{"trackId", "tr-001"}});
         },
         "POST", "/api/vorelune/apps/v2/library/favorites/toggle", Json{{"trackId", "tr-001"}},
         Json{{"track_id", "tr-001"}, {"is_favorite", true}}},
        {"getResumeActive", [&] { return discard(playback->getResumeActive()); }, "GET",
         "/api/vorelune/apps/v2/playback/resume-active", std::nullopt, nullptr},
        {"getPlaylists", [&] { return discard(playlists->getPlaylists()); }, "GET",
         "/api/vorelune/apps/v2/playlists", std::nullopt, Json::array()},
        {"getPlaylist", [&] { return discard(playlists->getPlaylist("pl-1")); }, "GET",
         "/api/vorelune/apps/v2/playlists/pl-1", std::nullopt, playlistJson("pl-1")},
        {"createPlaylist",
         [&] {
             return discard(playlists->createPlaylist({{"name", "Été"}}));
         },
         "POST", "/api/vorelune/apps/v2/playlists", Json{{"name", "Été"}}, playlistJson("pl-2")},
        {"renamePlaylist",
         [&] {
             return discard(playlists->renamePlaylist("pl-1", {{"name", "Hiver"}}));
         },
         "PATCH", "/api/vorelune/apps/v2/playlists/pl-1", Json{{"name", "Hiver"}},
         playlistJson("pl-1")},
        {"deletePlaylist", [&] { return playlists->deletePlaylist("pl-1"); }, "DELETE",
         "/api/vorelune/apps/v2/playlists/pl-1", std::nullopt, nullptr},
        {"addTracks",
         [&] {
             return playlists->addTracks("pl-1", {{"track_ids", {"tr-003", "tr-001"}}});
         },
         "POST", "/api/vorelune/apps/v2/playlists/pl-1/tracks",
         Json{{"track_ids", {"tr-003", "tr-001"}}}, playlistJson("pl-1")},
        {"removeTrack", [&] { return playlists->removeTrack("pl-1", "tr-003"); }, "DELETE",
         "/api/vorelune/apps/v2/playlists/pl-1/tracks/tr-003", std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Both are emptied for each case, so the single request counted below belongs to it and no
        // route of an earlier case can answer a wrong path.
        server.clearRoutes();
        server.clearRequests();
        // Routes are set by decoded path without the query: for the search case, the part after
        // the question mark is cut off and /api/vorelune/apps/v2/catalog/search remains.
        const QString path = QUrl::fromPercentEncoding(c.target.split('?').first());
        server.on(c.method, path, envelope(c.answer));
        // Stops the test here if the call fails, because the checks below would then speak of a
        // request that may not exist.
        ASSERT_NO_THROW(await(c.call()));

        ASSERT_EQ(server.requestCount(), 1);
        const RecordedRequest request = *server.lastRequest();
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.target, c.target);
        EXPECT_EQ(request.header("Accept"), "application/json");
        EXPECT_TRUE(request.header("Authorization").isEmpty());
        if (c.body) {
            EXPECT_EQ(request.header("Content-Type"), "application/json");
            EXPECT_EQ(request.json(), *c.body);
            // Key order as given, too.
            EXPECT_EQ(request.json().dump(), c.body->dump());
        } else {
            EXPECT_TRUE(request.body.isEmpty());
        }
    }
    EXPECT_EQ(loginCalls, 0);
}

TEST_F(RestClientsTest, CatalogAnswersBecomeRecordsInServerOrder) {
    // The ids come as b, a, so a client that sorted them would be noticed.
    Json albums = {albumJson("b"), albumJson("a")};
    albums[1]["tracks"] = {trackJson("t1"), 3, trackJson("t2")};
    server.on("GET", kApi + "/catalog/albums", envelope(albums));
    // This record uses other member names and types than the helpers: the id is the number 42
    // under album_id, and has to come out as the text 42.
    server.on(
        "GET", kApi + "/catalog/albums/a",
        envelope({{"album_id", 42}, {"title", "A"}, {"tracks", Json::array({trackJson("t1")})}}));
    server.on("GET", kApi + "/catalog/tracks", envelope({trackJson("t2"), trackJson("t1")}));
    // Here too the names differ, and duration is in seconds: 183.5 has to become 183500 ms.
    server.on("GET", kApi + "/catalog/tracks/t1",
              envelope({{"track_id", "t1"}, {"name", "Nom"}, {"duration", 183.5}}));
    server.on("GET", kApi + "/catalog/tracks/t1/lyrics",
              envelope({{"lyrics", "[00:01.00]la"}, {"synced", true}}));
    // The one-entry list is spelled out with Json::array, because plain braces around a single
    // JSON value can be taken for the value itself.
    server.on("GET", kApi + "/catalog/search", envelope(Json::array({trackJson("t9")})));

    const QList<Album> list = await(catalog->getAlbums());
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].id(), "b");
    EXPECT_EQ(list[1].id(), "a");
    EXPECT_EQ(list[1].trackCount(), 2);
    ASSERT_EQ(list[1].tracks().size(), 2);  // the number entry is skipped by the album reader
    EXPECT_EQ(list[1].tracks()[1].id(), "t2");

    const Album album = await(catalog->getAlbum("a"));
    EXPECT_EQ(album.id(), "42");
    EXPECT_EQ(album.title(), "A");
    ASSERT_EQ(album.tracks().size(), 1);
    EXPECT_EQ(album.tracks()[0], Track::fromJson(trackJson("t1")));

    const QList<Track> tracks = await(catalog->getTracks());
    EXPECT_EQ(tracks,
              (QList<Track>{Track::fromJson(trackJson("t2")), Track::fromJson(trackJson("t1"))}));

    const Track track = await(catalog->getTrack("t1"));
    EXPECT_EQ(track.id(), "t1");
    EXPECT_EQ(track.title(), "Nom");
    EXPECT_EQ(track.durationMs(), 183500);

    // The text is compared with its time mark still in place: the client hands it on as it came.
    EXPECT_EQ(await(catalog->getLyrics("t1")), TrackLyrics("[00:01.00]la", true));
    EXPECT_EQ(await(catalog->search("x")), QList<Track>{Track::fromJson(trackJson("t9"))});
}

TEST_F(RestClientsTest, LibraryAndPlaylistAnswersBecomeRecords) {
    // The helper states a track count of 0, while two tracks are added below; the reader has to
    // take them from the array whatever the count says.
    Json detail = playlistJson("p1");
    detail["tracks"] = {trackJson("t2"), trackJson("t1")};
    // The second entry has no title, artist or duration, and its flag is the text on; it must
    // still be read, as a favourite.
    server.on("GET", kApi + "/library/favorites",
              envelope({trackJson("t1"), {{"id", "t2"}, {"is_favorite", "on"}}}));
    server.on("GET", kApi + "/playlists", envelope({playlistJson("p1"), playlistJson("p2")}));
    server.on("GET", kApi + "/playlists/p1", envelope(detail));
    // Answers with 201 instead of 200, which has to count as a success as well.
    server.on("POST", kApi + "/playlists",
              Reply::json({{"ok", true}, {"data", playlistJson("new")}}, 201));
    server.on("PATCH", kApi + "/playlists/p1", envelope({{"id", "p1"}, {"name", "Renommée"}}));

    const QList<Track> favorites = await(library->getFavorites());
    ASSERT_EQ(favorites.size(), 2);
    EXPECT_EQ(favorites[0].id(), "t1");
    EXPECT_TRUE(favorites[1].isFavorite());

    const QList<Playlist> all = await(playlists->getPlaylists());
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].name(), "Liste p1");
    EXPECT_EQ(all[1].id(), "p2");

    const Playlist one = await(playlists->getPlaylist("p1"));
    ASSERT_EQ(one.tracks().size(), 2);
    EXPECT_EQ(one.tracks()[0].id(), "t2");

    EXPECT_EQ(await(playlists->createPlaylist({{"name", "Nouvelle"}})).id(), "new");
    EXPECT_EQ(await(playlists->renamePlaylist("p1", {{"name", "Renommée"}})).name(), "Renommée");
}

TEST_F(RestClientsTest, ResumeAnswerIsARecordOrNothing) {
    const QString path = kApi + "/playback/resume-active";
    // Null data is the server's way to say that there is nothing to resume. Setting the same route
    // again further down puts a new answer in place of this one.
    server.on("GET", path, envelope(nullptr));
    EXPECT_EQ(await(playback->getResumeActive()), std::nullopt);

    server.on("GET", path,
              envelope({{"track", trackJson("t1")},
                        {"position_ms", 95000.7},
                        {"was_playing", true},
                        {"updated_at", "2024-05-01T12:00:00.000Z"}}));
    // The fraction is cut off, not rounded: 95000.7 gives 95000. The updated_at member has no part
    // in the record and must not disturb the reading.
    EXPECT_EQ(await(playback->getResumeActive()),
              ResumeInfo(Track::fromJson(trackJson("t1")), 95000, true));

    // A record without its track cannot be resumed: the reader's error reaches the caller.
    server.on("GET", path, envelope({{"position_ms", 5}}));
    EXPECT_THROW(await(playback->getResumeActive()), RecordFormatError);
}

TEST_F(RestClientsTest, EmptyArraysGiveEmptyLists) {
    // One wildcard route answers the GET of each list call below.
    server.on("GET", "*", envelope(Json::array()));
    EXPECT_TRUE(await(catalog->getAlbums()).isEmpty());
    EXPECT_TRUE(await(catalog->getTracks()).isEmpty());
    EXPECT_TRUE(await(catalog->search("zzz")).isEmpty());
    EXPECT_TRUE(await(library->getFavorites()).isEmpty());
    EXPECT_TRUE(await(playlists->getPlaylists()).isEmpty());
}

TEST_F(RestClientsTest, AnswersOfTheWrongShapeFailWithATypeError) {
    // These two calls stand for the list and the single-object kind and are used by several cases;
    // the other operations are written out in the table.
    const Call list = [&] { return discard(catalog->getAlbums()); };
    const Call object = [&] { return discard(catalog->getAlbum("a")); };
    // A case names the JSON type the client wanted and the one it found. Entry is the index, from
    // 0, of the bad element in a list: a number after one good album gives 1. It is nullopt when
    // the answer as a whole has the wrong type.
    const struct {
        const char* label;
        Call call;
        Json answer;
        std::string expected;
        std::string found;
        std::optional<std::size_t> entry;
    } cases[] = {
        {"null for a list", list, nullptr, "array", "null", std::nullopt},
        {"object for a list", list, albumJson("a"), "array", "object", std::nullopt},
        {"second album a number", list, {albumJson("a"), 7, albumJson("b")}, "object", "number", 1},
        {"track entry a text",
         [&] { return discard(catalog->getTracks()); },
         {trackJson("t1"), "t2"},
         "object",
         "string",
         1},
        {"search entry null", [&] { return discard(catalog->search("q")); }, Json::array({nullptr}),
         "object", "null", 0},
        {"favourite entry an array", [&] { return discard(library->getFavorites()); },
         Json::array({Json::array()}), "object", "array", 0},
        {"playlist entry a boolean",
         [&] { return discard(playlists->getPlaylists()); },
         {playlistJson("p"), true},
         "object",
         "boolean",
         1},
        {"null for an object", object, nullptr, "object", "null", std::nullopt},
        {"array for an object", object, Json::array({albumJson("a")}), "object", "array",
         std::nullopt},
        {"text for a track", [&] { return discard(catalog->getTrack("t")); }, "t", "object",
         "string", std::nullopt},
        {"null lyrics", [&] { return discard(catalog->getLyrics("t")); }, nullptr, "object", "null",
         std::nullopt},
        {"array for a playlist", [&] { return discard(playlists->getPlaylist("p")); },
         Json::array(), "object", "array", std::nullopt},
        {"null for a created playlist",
         [&] {
             return discard(playlists->createPlaylist({{"name", "n"}}));
         },
         nullptr, "object", "null", std::nullopt},
        {"number for a renamed playlist",
         [&] {
             return discard(playlists->renamePlaylist("p", {{"name", "n"}}));
         },
         3, "object", "number", std::nullopt},
        {"array for a resume record", [&] { return discard(playback->getResumeActive()); },
         Json::array(), "object", "array", std::nullopt},
        {"text for a resume record", [&] { return discard(playback->getResumeActive()); }, "none",
         "object", "string", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Replaces the wildcard route of the previous case, so method and path play no part here.
        server.on("*", "*", envelope(c.answer));
        try {
            await(c.call());
            // Reached when the call returned normally. An exception of another type is not caught
            // below and fails the test on its own.
            ADD_FAILURE() << "no failure";
        } catch (const ResponseTypeError& error) {
            EXPECT_EQ(error.expected(), c.expected);
            EXPECT_EQ(error.found(), c.found);
            EXPECT_EQ(error.entry(), c.entry);
            // A wrong shape is not an API error, so nothing may be resolved from it. The current
            // exception can be asked for only inside the handler.
            EXPECT_EQ(resolveApiException(std::current_exception()), nullptr);
            // The message must name the request path, so that a log entry tells which operation
            // got the bad answer.
            EXPECT_NE(std::string(error.what()).find("/api/vorelune/apps/v2/"), std::string::npos)
                << error.what();
        }
    }
}

TEST_F(RestClientsTest, AnswersOfOperationsWithoutResultAreIgnored) {
    // Whatever these answer, the call succeeds once the exchange did.
    for (const Json& answer : {Json(nullptr), Json("done"), Json::array(), Json{{"x", 1}}}) {
        // Null, a text, an array and an unrelated object: shapes that a call which reads a record
        // would refuse in at least three of the four cases.
        server.on("*", "*", envelope(answer));
        EXPECT_NO_THROW(await(library->toggleFavorite({{"trackId", "t"}}))) << answer.dump();
        EXPECT_NO_THROW(await(playlists->deletePlaylist("p"))) << answer.dump();
        EXPECT_NO_THROW(await(playlists->addTracks("p", {{"track_ids", Json::array({"t"})}})))
            << answer.dump();
        EXPECT_NO_THROW(await(playlists->removeTrack("p", "t"))) << answer.dump();
    }
}

TEST_F(RestClientsTest, UnreadableRecordsFailTheWholeCall) {
    // The album reader refuses a cover object; the list call fails with its error.
    server.on("GET", kApi + "/catalog/albums",
              envelope({albumJson("a"), {{"id", "b"}, {"cover", {{"file", "x.png"}}}}}));
    // The first album is fine, yet no shortened list comes back: one bad record fails the call.
    // The outer types are right here, so the error is the record reader's and not a
    // ResponseTypeError.
    EXPECT_THROW(await(catalog->getAlbums()), RecordFormatError);
    // Lyrics given as a number are refused, not turned into text.
    server.on("GET", kApi + "/catalog/tracks/t/lyrics", envelope({{"lyrics", 12}}));
    EXPECT_THROW(await(catalog->getLyrics("t")), RecordFormatError);
}

TEST_F(RestClientsTest, ExchangeFailuresReachTheCallerUnchanged) {
    // The last member is the text of the API error the caller can resolve. An envelope with ok set
    // to false fails although the exchange went through, and one that gives no error name reads as
    // unknown_error.
    const struct {
        const char* label;
        Call call;
        Reply reply;
        std::string apiText;
    } cases[] = {
        {"404 on a record", [&] { return discard(catalog->getAlbum("nope")); },
         Reply::json({{"ok", false}, {"error", "not_found"}}, 404), "Resource not found"},
        {"rejected envelope with a feature", [&] { return discard(catalog->getLyrics("t")); },
         Reply::json({{"ok", false}, {"error", "disabled"}, {"feature", "lyrics"}}),
         "Server error: disabled"},
        {"500 on a list", [&] { return discard(playlists->getPlaylists()); }, Reply::empty(500),
         "Unknown error: HTTP 500"},
        {"401 on a change", [&] { return playlists->deletePlaylist("p"); }, Reply::empty(401),
         "Unauthorized"},
        {"rejected envelope on a resume", [&] { return discard(playback->getResumeActive()); },
         Reply::json({{"ok", false}}), "Server error: unknown_error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        server.on("*", "*", c.reply);
        const HttpFailure failure = awaitFailure(c.call());
        // Clients must pass on the failure of the HTTP layer with its API error still attached; if
        // one wrapped it in an error of its own, nothing would be found here.
        const ApiException* api = resolveApiException(failure);
        ASSERT_NE(api, nullptr);
        EXPECT_EQ(api->toString().toStdString(), c.apiText);
    }
    // The envelope's feature name survives the trip.
    server.on("*", "*", Reply::json({{"ok", false}, {"error", "off"}, {"feature", "rift"}}));
    const HttpFailure failure = awaitFailure(catalog->getTracks());
    const auto* server_error = dynamic_cast<const ServerException*>(resolveApiException(failure));
    ASSERT_NE(server_error, nullptr);
    EXPECT_EQ(server_error->feature(), "rift");
    // One of the five cases above answers 401. The 404, the 500 and the rejected envelopes must
    // not ask for a login.
    EXPECT_EQ(loginCalls, 1);  // the 401 only
}

// Answers are read up to the cap of their kind and no further: a few MiB for
// ordinary ones, room for a catalogue of 100,000 tracks for the whole track
// list. The servers below go on sending, or say they will, and then hang.
TEST_F(RestClientsTest, AnswersStopAtTheCapOfTheirKind) {
    // 30,000 tracks shaped as the demo server writes them, about 10 MB.
    Json tracks = Json::array();
    // Ten tracks share an album: the last one, 29999, gets album al-2999 and track number 10. The
    // padding makes the records large enough for the size the test needs.
    for (int i = 0; i < 30000; ++i) {
        const std::string id = "tr-" + std::to_string(i);
        tracks.push_back({{"track_id", id},
                          {"track_title", "La marée à Montmartre n°" + std::to_string(i)},
                          {"track_artist", "Arthur Mercier"},
                          {"album_title", "Saisons " + std::to_string(i / 10)},
                          {"cover", "al-" + std::to_string(i / 10) + ".png"},
                          {"stream", id},
                          {"duration", 38},
                          {"favorite", 0},
                          {"album_id", "al-" + std::to_string(i / 10)},
                          {"track_number", i % 10 + 1},
                          {"year", 2010},
                          {"genre", "Soul"},
                          {"has_lyrics", true},
                          {"padding", std::string(60, ' ')}});
    }
    const QByteArray list =
        QByteArray::fromStdString(Json{{"ok", true}, {"data", std::move(tracks)}}.dump());
    // Taken from the option's default and not written as a number, so the test follows if that cap
    // changes.
    const qint64 ordinaryCap = HttpClientOptions().maxBodyBytes;
    // The test rests on these two bounds: the list must be too large for an ordinary answer and
    // small enough for a track list. Otherwise the checks below would prove nothing.
    ASSERT_GT(list.size(), ordinaryCap);
    ASSERT_LT(list.size(), rest::kMaxTrackListBytes);

    // Past the ordinary cap by a little, then silence: only a client that
    // stops at the cap ends.
    server.on(
        "GET", kApi + "/catalog/albums",
        Reply::text(list, 200, "application/json").chunked().stallMidBody(ordinaryCap + 65536));
    // The same answer whole is a track list like any other.
    server.on("GET", kApi + "/catalog/tracks", Reply::text(list, 200, "application/json"));
    // A chunked answer states no length in its head, so the client has to count what arrives. The
    // server sends 64 KiB more than the cap and then hangs.
    server.on(
        "GET", kApi + "/catalog/search",
        Reply::text(list, 200, "application/json").chunked().stallMidBody(ordinaryCap + 65536));

    // Both operations here return lists, but they keep to the ordinary cap; the larger one is for
    // the track list and the favourites.
    const struct {
        const char* label;
        Call call;
        qint64 cap;
    } refused[] = {
        {"albums", [&] { return discard(catalog->getAlbums()); }, ordinaryCap},
        {"search", [&] { return discard(catalog->search("marée")); }, ordinaryCap},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.label);
        const HttpFailure failure = awaitFailure(c.call());
        EXPECT_EQ(failure.kind(), HttpFailureKind::BadResponse);
        // The message names the cap that was passed, not the size of the answer, which the client
        // cannot know at that point.
        EXPECT_EQ(failure.message(), QStringLiteral("answer larger than %1 bytes").arg(c.cap));
        const ApiException* api = resolveApiException(failure);
        ASSERT_NE(api, nullptr);
        // The status was 200, since the answer was broken off in its body. The caller still gets
        // an API error, with that status in its text.
        EXPECT_EQ(api->toString().toStdString(), "Unknown error: HTTP 200");
    }

    // The very bytes refused above are accepted here, and the last id shows that the list was read
    // to its end.
    const QList<Track> all = await(catalog->getTracks());
    ASSERT_EQ(all.size(), 30000);
    EXPECT_EQ(all.last().id(), QStringLiteral("tr-29999"));
    // The favourites can hold the whole catalogue as well.
    server.on("GET", kApi + "/library/favorites", Reply::text(list, 200, "application/json"));
    EXPECT_EQ(await(library->getFavorites()).size(), 30000);

    // A track list that says it is larger than its cap is refused on its head.
    server.on("GET", kApi + "/catalog/tracks",
              Reply::text(list, 200, "application/json")
                  .announcedLength(rest::kMaxTrackListBytes + 1)
                  .stallMidBody(4));
    // The head announces one byte more than the cap while just four bytes of body follow. The
    // failure must therefore come from the announced length, without waiting for the rest.
    const HttpFailure failure = awaitFailure(catalog->getTracks());
    EXPECT_EQ(failure.message(),
              QStringLiteral("answer larger than %1 bytes").arg(rest::kMaxTrackListBytes));
    EXPECT_EQ(loginCalls, 0);
}

TEST_F(RestClientsTest, IdsTravelAsOnePathSegment) {
    // An id must stay one segment whatever it holds: unescaped, a/b would add a level to the path,
    // and a question mark would begin the query. A percent sign is escaped itself, so 50%+1
    // becomes 50%25%2B1 and decodes back once to the same id. Letters, digits, hyphen, dot,
    // underscore and tilde stay as they are.
    const struct {
        QString id;
        QByteArray segment;
    } cases[] = {
        {"a/b", "a%2Fb"},
        {"../admin", "..%2Fadmin"},
        {"x?y=1#z", "x%3Fy%3D1%23z"},
        {"mi nuit", "mi%20nuit"},
        {"été", "%C3%A9t%C3%A9"},
        {"50%+1", "50%25%2B1"},
        {"a;b,c&d", "a%3Bb%2Cc%26d"},
        {"...", "..."},
        {"tr-001_v2.~", "tr-001_v2.~"},
    };
    // One answer serves the three calls below: the track and lyrics readers both accept the
    // record, and removing a track ignores what it gets.
    server.on("*", "*", envelope(trackJson("t")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        server.clearRequests();
        await(catalog->getTrack(c.id));
        await(catalog->getLyrics(c.id));
        // The same id is used for playlist and track, so both places in the path are checked for
        // escaping.
        await(playlists->removeTrack(c.id, c.id));
        const QList<RecordedRequest> sent = server.requests();
        ASSERT_EQ(sent.size(), 3);
        EXPECT_EQ(sent[0].target, "/api/vorelune/apps/v2/catalog/tracks/" + c.segment);
        EXPECT_EQ(sent[1].target, "/api/vorelune/apps/v2/catalog/tracks/" + c.segment + "/lyrics");
        EXPECT_EQ(sent[2].target,
                  "/api/vorelune/apps/v2/playlists/" + c.segment + "/tracks/" + c.segment);
        // The server decodes the segment back to the id.
        EXPECT_EQ(sent[0].path, kApi + "/catalog/tracks/" + c.id);
    }
}

TEST_F(RestClientsTest, IdsThatCannotBeASegmentAreRefusedWithoutARequest) {
    server.on("*", "*", envelope(albumJson("a")));
    // An empty id would leave a gap in the path, and one or two dots are path steps that URL
    // handling may resolve away, even when escaped. Three dots are an ordinary name and pass in
    // the test above.
    for (const QString& id : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_THROW(await(catalog->getAlbum(id)), std::invalid_argument);
        EXPECT_THROW(await(catalog->getTrack(id)), std::invalid_argument);
        EXPECT_THROW(await(catalog->getLyrics(id)), std::invalid_argument);
        EXPECT_THROW(await(playlists->getPlaylist(id)), std::invalid_argument);
        EXPECT_THROW(await(playlists->renamePlaylist(id, {{"name", "n"}})), std::invalid_argument);
        EXPECT_THROW(await(playlists->deletePlaylist(id)), std::invalid_argument);
        EXPECT_THROW(await(playlists->addTracks(id, {{"track_ids", Json::array()}})),
                     std::invalid_argument);
        EXPECT_THROW(await(playlists->removeTrack(id, "t")), std::invalid_argument);
        // The second id of this operation is checked as well, even when the playlist id is good.
        EXPECT_THROW(await(playlists->removeTrack("p", id)), std::invalid_argument);
    }
    // The refusals have to come before anything is sent. A delete with an empty id, for one, must
    // not reach the path of the whole collection.
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(RestClientsTest, SearchTextIsSentAsTypedWithQueryEncoding) {
    // Holds what a query can lose: spaces at both ends, an ampersand that would start another
    // parameter, a plus that a form decoder reads as a space, and a hash that would end the query.
    const QString typed = QStringLiteral("  Café del Mar & co+1 #2 ");
    server.on("GET", kApi + "/catalog/search", envelope(Json::array()));
    await(catalog->search(typed));
    const RecordedRequest request = *server.lastRequest();
    // The raw text shows the exact escaping, with %20 for a space and %2B for the plus; the
    // decoded value below must equal the typed text, outer spaces included.
    EXPECT_EQ(request.rawQuery, "q=%20%20Caf%C3%A9%20del%20Mar%20%26%20co%2B1%20%232%20");
    EXPECT_EQ(request.queryValue("q"), typed);
    EXPECT_EQ(request.path, kApi + "/catalog/search");

    // An empty text is still a request: trimming and skipping belong to the caller.
    await(catalog->search(QString()));
    // A null string still sends the parameter with an empty value; it is not left out.
    EXPECT_EQ(server.lastRequest()->rawQuery, "q=");
}

TEST_F(RestClientsTest, BodiesAreCopiedMemberByMember) {
    server.on("*", "*", envelope(playlistJson("p")));
    // The quotes need escaping in JSON, and the null member must be sent as null and not dropped.
    Json body = {{"name", "Été \"82\""}, {"description", nullptr}};
    await(playlists->createPlaylist(body));
    EXPECT_EQ(server.lastRequest()->json(), body);

    // Only an object can be copied; nothing is sent otherwise.
    server.clearRequests();
    // An array, a text and a null stand for bodies that are not objects. The three calls must
    // throw, and the count below shows that they did so before sending.
    EXPECT_THROW(await(playlists->createPlaylist(Json::array())), std::invalid_argument);
    EXPECT_THROW(await(library->toggleFavorite("t1")), std::invalid_argument);
    EXPECT_THROW(await(playlists->addTracks("p", nullptr)), std::invalid_argument);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(RestClientsTest, CallsFinishAfterTheirClientIsDropped) {
    // A provider rebuild drops the REST clients while their calls are under way.
    server.on("GET", kApi + "/catalog/albums",
              envelope(Json::array({albumJson("a")})).delayHeaders(std::chrono::milliseconds(100)));
    server.on("DELETE", kApi + "/playlists/p",
              envelope(nullptr).delayHeaders(std::chrono::milliseconds(100)));
    // The tasks begin to run when the calls are made, and the delay of 100 ms keeps the answers
    // back until the clients are gone.
    auto albums = catalog->getAlbums();
    auto deleted = playlists->deletePlaylist("p");
    catalog.reset();
    playlists.reset();
    // The fixture gives up its HTTP client too, so a running call must itself keep alive whatever
    // it still needs; one that reached back into its client would use a destroyed object.
    http.reset();
    // Awaited after the resets: the result must arrive in full, and the delete below must end
    // without an error.
    EXPECT_EQ(await(std::move(albums)).size(), 1);
    EXPECT_NO_THROW(await(std::move(deleted)));
}
