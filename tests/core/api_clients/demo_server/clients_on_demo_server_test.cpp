// The four REST clients against the bundled demo server: every operation, so
// that a shape the clients read and the server writes cannot drift apart.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <optional>

#include "core/api/clients/http_catalog_client.h"
#include "core/api/clients/http_library_client.h"
#include "core/api/clients/http_playback_client.h"
#include "core/api/clients/http_playlist_client.h"
#include "core/api/vorelune_interceptor.h"
#include "core/http/http_client.h"
#include "support/demo_server_harness.h"
#include "support/http_test_helpers.h"

using namespace vorelune;
using namespace vorelune::test;

namespace {

// Stands where the token interceptor goes: every request carries the session's token.
class BearerInterceptor final : public Interceptor {
public:
    explicit BearerInterceptor(QByteArray token) : token_(std::move(token)) {}
    // Answering next() hands the request on, so interceptors added later still see it, now with
    // its header set.
    QCoro::Task<InterceptorAction> onRequest(std::shared_ptr<RequestOptions> request) override {
        request->headers.set("Authorization", "Bearer " + token_);
        co_return InterceptorAction::next();
    }

private:
    QByteArray token_;
};

// Gives each test its own server process and data directory. There is no SetUp: a test has to call
// start() itself, with the switches it needs, before it touches a client.
class ClientsOnDemoServerTest : public ::testing::Test {
protected:
    // Asks the server to stop, waits up to 10 s, then kills it. This has to happen in the
    // destructor body: the members go afterwards in reverse order, process_ before dir_, so the
    // server has let go of its data directory by the time that is removed.
    ~ClientsOnDemoServerTest() override {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!processUntil([&] { return process_.state() == QProcess::NotRunning; }, 10s)) {
                process_.kill();
                process_.waitForFinished(5000);
            }
        }
    }

    // Starts the server, signs in through the browser flow, and builds the clients.
    void start(const QStringList& switches = {}) {
        process_.setProgram(demoServerProgram());
        // Port 0 lets the system pick a free port, so runs side by side do not collide. The port
        // really used is read back from the server's output below.
        process_.setArguments(QStringList{"--port", "0", "--data-dir", dir_.path()} + switches);
        process_.start();
        static const QRegularExpression listening(R"(listening on (http://127\.0\.0\.1:\d+))");
        // Output is gathered over several reads, because the line with the address may arrive in
        // pieces or after other text.
        QByteArray out;
        QRegularExpressionMatch match;
        processUntil(
            [&] {
                out += process_.readAllStandardOutput();
                match = listening.match(QString::fromUtf8(out));
                // A server that has already exited ends the wait at once instead of using up the
                // 15 s; the assertion below then prints what it wrote.
                return match.hasMatch() || process_.state() == QProcess::NotRunning;
            },
            15s);
        ASSERT_TRUE(match.hasMatch())
            << out.toStdString() << process_.readAllStandardError().toStdString();
        baseUrl_ = match.captured(1);

        // Declared outside the macro, which runs its statement in a block of its own; a variable
        // declared in there would be gone afterwards.
        QByteArray token;
        ASSERT_NO_FATAL_FAILURE(token = signIn());
        HttpClientOptions options;
        options.baseUrl = baseUrl_;
        options.headers.set("Accept", "application/json");
        options.connectTimeout = 5s;
        options.receiveTimeout = 30s;
        auto http = HttpClient::create(options);
        // The token goes on first, then the Vorelune interceptor, which unwraps the server's
        // envelope so that the clients see just its data. All four clients share this one HTTP
        // client.
        http->addInterceptor(std::make_shared<BearerInterceptor>(token));
        http->addInterceptor(std::make_shared<VoreluneInterceptor>([this] { ++loginCalls_; }));
        catalog_ = std::make_unique<HttpCatalogClient>(http);
        library_ = std::make_unique<HttpLibraryClient>(http);
        playback_ = std::make_unique<HttpPlaybackClient>(http);
        playlists_ = std::make_unique<HttpPlaylistClient>(http);
    }

    // The counter goes up when the interceptor calls for a new login, as it does on a 401. A token
    // the server refused is therefore reported here, even if the test body did not notice.
    void TearDown() override { EXPECT_EQ(loginCalls_, 0); }

    // Signs in with three requests tied together by one state value: start gives the page to open,
    // a form post approves it, and status hands out the token. The client has no interceptors, so
    // the envelope's data member is read by hand. Since the method returns a value, it can use
    // EXPECT checks but not ASSERT ones.
    QByteArray signIn() {
        HttpClientOptions options;
        options.baseUrl = baseUrl_;
        auto bare = HttpClient::create(options);
        const QString state = QStringLiteral("rest-clients-test-state");
        RequestOptions start("GET", "/api/vorelune/apps/v2/sso/start");
        start.query = {{"state", state}, {"platform", "linux"}};
        const Json started = await(bare->request(start)).data;
        const QUrl page(QString::fromStdString(started["data"].value("authorize_url", "")));
        EXPECT_TRUE(page.isValid()) << started.dump();

        // Only the path of the page is kept; the host comes from the base URL and the state
        // travels in the form instead of the query.
        RequestOptions approve("POST", page.path());
        approve.headers.set("Content-Type", "application/x-www-form-urlencoded");
        // The form body is put together by hand. That works because the state holds nothing but
        // letters and hyphens, which need no escaping.
        approve.rawBody = "action=approve&state=" + state.toUtf8();
        approve.responseType = ResponseType::Bytes;
        EXPECT_EQ(await(bare->request(approve)).statusCode, 200);

        RequestOptions status("GET", "/api/vorelune/apps/v2/sso/status");
        status.query = {{"state", state}};
        const Json tokens = await(bare->request(status)).data;
        // A missing token reads as an empty text, and the check below then prints the server's
        // whole answer.
        const std::string token = tokens["data"].value("access_token", "");
        EXPECT_FALSE(token.empty()) << tokens.dump();
        return QByteArray::fromStdString(token);
    }

    QTemporaryDir dir_;
    QProcess process_;
    QString baseUrl_;
    int loginCalls_ = 0;
    // The four clients are null until start() has run to its end, which is why the tests look at
    // one of them before going on.
    std::unique_ptr<HttpCatalogClient> catalog_;
    std::unique_ptr<HttpLibraryClient> library_;
    std::unique_ptr<HttpPlaybackClient> playback_;
    std::unique_ptr<HttpPlaylistClient> playlists_;
};

const ApiException* apiError(const HttpFailure& failure) {
    return resolveApiException(failure);
}

}  // namespace

// Goes through the catalogue operations in turn and compares answers with each other, so it needs
// no fixed ids or titles from the demo data.
TEST_F(ClientsOnDemoServerTest, CatalogueReadsIntoRecords) {
    ASSERT_NO_FATAL_FAILURE(start());
    // A failed assertion inside start() returns from start() alone. This check keeps the test from
    // calling through a null client.
    if (!catalog_) {
        return;
    }
    const QList<Album> albums = await(catalog_->getAlbums());
    ASSERT_FALSE(albums.isEmpty());
    for (const Album& album : albums) {
        EXPECT_FALSE(album.id().isEmpty());
        EXPECT_FALSE(album.title().isEmpty());
        EXPECT_GT(album.trackCount(), 0);
        EXPECT_GT(album.totalDurationMs(), 0);
        EXPECT_TRUE(album.coverFile().has_value());
    }

    const Album album = await(catalog_->getAlbum(albums[0].id()));
    EXPECT_EQ(album.id(), albums[0].id());
    // The single album carries its tracks, and their number has to agree with the count it states.
    EXPECT_EQ(album.tracks().size(), album.trackCount());

    const QList<Track> tracks = await(catalog_->getTracks());
    ASSERT_FALSE(tracks.isEmpty());
    for (const Track& track : tracks) {
        EXPECT_FALSE(track.id().isEmpty());
        EXPECT_GT(track.durationMs(), 0);
        EXPECT_TRUE(track.streamUrl().has_value());
        EXPECT_TRUE(track.album().has_value());
    }

    const Track first = album.tracks()[0];
    // The same track comes once inside its album and once from its own path; both must read into
    // equal records.
    EXPECT_EQ(await(catalog_->getTrack(first.id())), first);

    int withLyrics = 0;
    for (const Track& track : album.tracks()) {
        const TrackLyrics lyrics = await(catalog_->getLyrics(track.id()));
        withLyrics += lyrics.lyrics().has_value() ? 1 : 0;
        // An implication written as an or: a track without lyrics must not claim to have synced
        // ones.
        EXPECT_TRUE(lyrics.lyrics().has_value() || !lyrics.synced());
    }
    // Without at least one text the loop above would pass on a server that never sends lyrics.
    EXPECT_GT(withLyrics, 0);

    // A whole title, accents and spaces included, finds its track.
    auto accented = std::find_if(tracks.begin(), tracks.end(), [](const Track& t) {
        // The title must hold both a space and a character beyond ASCII, so that the search text
        // needs both kinds of escaping on its way.
        return t.title().contains(u' ') && std::any_of(t.title().begin(), t.title().end(),
                                                       [](QChar c) { return c.unicode() > 127; });
    });
    ASSERT_NE(accented, tracks.end()) << "the demo catalogue has no accented title";
    const QList<Track> found = await(catalog_->search(accented->title()));
    EXPECT_TRUE(found.contains(*accented)) << accented->title().toStdString();
    EXPECT_TRUE(await(catalog_->search(QStringLiteral("zzzz qqqq"))).isEmpty());

    const HttpFailure missing = awaitFailure(catalog_->getAlbum(QStringLiteral("no-such-album")));
    // The cast of a null pointer gives null too, so this one check covers both a failure without
    // an API error and one of another type.
    EXPECT_NE(dynamic_cast<const NotFoundException*>(apiError(missing)), nullptr);
}

// The largest demo catalogue, about 36 MB of tracks in one answer, is within
// the track list's cap; its 10,000 albums stay within the ordinary one.
TEST_F(ClientsOnDemoServerTest, AHundredThousandTracksArriveWhole) {
#if defined(__SANITIZE_ADDRESS__)
    // Built with the sanitizers, the demo server can take longer than the
    // client's 30 s receive time-out to write 36 MB when the machine is busy.
    // This is a question of sizes, which the normal build answers.
    GTEST_SKIP() << "sizes are checked by the normal build";
#endif
    // The two sizes checked below go together: 100,000 tracks in 10,000 albums make ten tracks an
    // album.
    ASSERT_NO_FATAL_FAILURE(start({"--catalog-size", "100000"}));
    if (!catalog_) {
        return;
    }
    const QList<Track> tracks = await(catalog_->getTracks(), 60s);
    EXPECT_EQ(tracks.size(), 100000);
    EXPECT_EQ(await(catalog_->getAlbums(), 30s).size(), 10000);
}

TEST_F(ClientsOnDemoServerTest, FavouritesToggleOnAndOff) {
    ASSERT_NO_FATAL_FAILURE(start());
    if (!library_) {
        return;
    }
    // The data directory is new for this test, so nothing is left from earlier ones.
    EXPECT_TRUE(await(library_->getFavorites()).isEmpty());
    const QList<Track> tracks = await(catalog_->getTracks());
    ASSERT_GE(tracks.size(), 2);

    // The second track is added before the first. The favourites must come back as 1, 0, which
    // shows that they follow the order of adding and not that of the catalogue.
    await(library_->toggleFavorite({{"trackId", tracks[1].id().toStdString()}}));
    await(library_->toggleFavorite({{"trackId", tracks[0].id().toStdString()}}));
    const QList<Track> favorites = await(library_->getFavorites());
    ASSERT_EQ(favorites.size(), 2);
    EXPECT_EQ(favorites[0].id(), tracks[1].id());
    EXPECT_EQ(favorites[1].id(), tracks[0].id());
    EXPECT_TRUE(favorites[0].isFavorite());
    EXPECT_TRUE(await(catalog_->getTrack(tracks[0].id())).isFavorite());

    // The same call a second time takes the track out again; the other one must stay.
    await(library_->toggleFavorite({{"trackId", tracks[1].id().toStdString()}}));
    const QList<Track> left = await(library_->getFavorites());
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].id(), tracks[0].id());
}

TEST_F(ClientsOnDemoServerTest, PlaylistLifecycle) {
    ASSERT_NO_FATAL_FAILURE(start());
    if (!playlists_) {
        return;
    }
    EXPECT_TRUE(await(playlists_->getPlaylists()).isEmpty());
    const QList<Track> tracks = await(catalog_->getTracks());
    ASSERT_GE(tracks.size(), 3);

    const Playlist created = await(playlists_->createPlaylist({{"name", "Été à Paris"}}));
    EXPECT_EQ(created.name(), QStringLiteral("Été à Paris"));
    ASSERT_FALSE(created.id().isEmpty());
    const QString id = created.id();

    // The order 2, 0, 1 is neither that of the catalogue nor its reverse, so a server or client
    // that sorts the tracks is caught.
    await(playlists_->addTracks(id, {{"track_ids",
                                      {tracks[2].id().toStdString(), tracks[0].id().toStdString(),
                                       tracks[1].id().toStdString()}}}));
    Playlist detail = await(playlists_->getPlaylist(id));
    ASSERT_EQ(detail.tracks().size(), 3);
    EXPECT_EQ(detail.tracks()[0], tracks[2]);
    EXPECT_EQ(detail.tracks()[1].id(), tracks[0].id());
    EXPECT_EQ(detail.trackCount(), 3);
    EXPECT_TRUE(detail.coverFile().has_value());

    EXPECT_EQ(await(playlists_->renamePlaylist(id, {{"name", "Hiver"}})).name(), "Hiver");
    // Takes out the middle track: 2, 0, 1 becomes 2, 1, so the last one moves up to index 1.
    await(playlists_->removeTrack(id, tracks[0].id()));
    detail = await(playlists_->getPlaylist(id));
    ASSERT_EQ(detail.tracks().size(), 2);
    EXPECT_EQ(detail.tracks()[1].id(), tracks[1].id());

    // The list has to show the rename and the removal as well, not just the single playlist.
    const QList<Playlist> all = await(playlists_->getPlaylists());
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].name(), "Hiver");
    EXPECT_EQ(all[0].trackCount(), 2);

    await(playlists_->deletePlaylist(id));
    EXPECT_TRUE(await(playlists_->getPlaylists()).isEmpty());
    const HttpFailure gone = awaitFailure(playlists_->getPlaylist(id));
    EXPECT_NE(dynamic_cast<const NotFoundException*>(apiError(gone)), nullptr);
}

TEST_F(ClientsOnDemoServerTest, NoResumeRecordGivesNothing) {
    ASSERT_NO_FATAL_FAILURE(start());
    if (!playback_) {
        return;
    }
    // Having nothing to resume is an ordinary answer and gives an empty optional, not a failure.
    EXPECT_EQ(await(playback_->getResumeActive()), std::nullopt);
}

TEST_F(ClientsOnDemoServerTest, ResumeRecordIsRead) {
    // The switch holds track id, position in milliseconds and state, split by colons; the checks
    // below look for these three parts.
    ASSERT_NO_FATAL_FAILURE(start({"--resume", "tr-005:12345:playing"}));
    if (!playback_) {
        return;
    }
    const std::optional<ResumeInfo> resume = await(playback_->getResumeActive());
    ASSERT_TRUE(resume.has_value());
    EXPECT_EQ(resume->track(), await(catalog_->getTrack(QStringLiteral("tr-005"))));
    EXPECT_EQ(resume->positionMs(), 12345);
    EXPECT_TRUE(resume->wasPlaying());
}
