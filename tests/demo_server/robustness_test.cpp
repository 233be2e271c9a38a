/*
 * Puts a demo server under strain: broken request bodies, unknown or escaping paths, clients that
 * vanish during a stream, and catalogues of thousands of tracks. The tests follow one pattern,
 * provoking the server and then sending ordinary requests to show that it still answers correctly.
 * Start-up is checked with ASSERT_TRUE, since nothing after it makes sense without a running
 * server.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpSocket>
#include <set>

#include "core/models/album.h"
#include "core/models/track.h"
#include "demo_server/demo_server_fixture.h"

using namespace vorelune::test;

namespace {}  // namespace

TEST_F(DemoServerTest, MalformedBodiesAndUnknownIdsAreRefusedAndTheServerCarriesOn) {
    ASSERT_TRUE(server_.start());
    Tokens tokens = server_.signIn();
    HttpReply created =
        server_.sendJson("POST", kApi + "/playlists", tokens.access, {{"name", "A"}});
    // A real playlist, so that the requests to it fail because of their body and not because of an
    // unknown id.
    const QString pl = kApi + "/playlists/" + QString::fromStdString(created.json()["data"]["id"]);
    struct Case {
        QByteArray method;
        QString path;
    };
    // Endpoints that expect a JSON object. Each gets the four bodies below, 28 requests in all.
    const Case bodies[] = {
        {"POST", kApi + "/library/favorites/toggle"},
        {"POST", kApi + "/playlists"},
        {"PATCH", pl},
        {"POST", pl + "/tracks"},
        {"PATCH", kApi + "/rift/sessions/demo-session/state"},
        {"PATCH", kApi + "/sync/sessions/demo-session/state"},
        {"POST", "/api/auth/refresh"},
    };
    for (const auto& c : bodies) {
        // In turn: JSON that is cut off, valid JSON that is not an object, bytes that are not
        // UTF-8, and no body at all.
        for (const QByteArray& body : {QByteArray("{\"name\": "), QByteArray("[1, 2]"),
                                       QByteArray("\xff\xfe"), QByteArray()}) {
            HttpReply reply = server_.send(c.method, c.path, tokens.access, body,
                                           {{"Content-Type", "application/json"}});
            EXPECT_EQ(reply.status, 400) << c.method.toStdString() << " " << c.path.toStdString()
                                         << " " << body.toStdString();
        }
    }
    // Besides ids that do not exist, two paths decode to "../library.json". They must end in 404
    // like the others, so that the library file cannot be fetched as audio or as a cover.
    const QString unknown[] = {
        kApi + "/catalog/tracks/tr-0000",   kApi + "/catalog/tracks/tr-999/lyrics",
        kApi + "/catalog/albums/al-00",     kApi + "/playlists/pl-999",
        kApi + "/rift/sessions/nope",       kApi + "/stream/%2E%2E%2Flibrary.json",
        kApi + "/covers/..%2Flibrary.json", kApi + "/no/such/endpoint",
    };
    for (const QString& path : unknown) {
        HttpReply reply = server_.get(path, tokens.access);
        EXPECT_EQ(reply.status, 404) << path.toStdString();
        EXPECT_EQ(reply.json()["ok"], false) << path.toStdString();
    }
    EXPECT_EQ(server_.get(kApi + "/theme").status, 200) << "still serving";
}

TEST_F(DemoServerTest, AClientLeavingMidStreamDisturbsNoOtherRequest) {
    ASSERT_TRUE(server_.start());
    Tokens tokens = server_.signIn();
    // The complete body serves as the reference for the requests made after the others have left.
    HttpReply whole = server_.get(kApi + "/stream/tr-012", tokens.access);
    ASSERT_EQ(whole.status, 200);

    // Several players give up after the first bytes, one of them while another
    // request is still in flight on the same server.
    std::vector<std::unique_ptr<QTcpSocket>> leavers;
    for (int i = 0; i < 4; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        // A raw socket is used because send() waits for the finished reply and could not leave
        // halfway.
        socket->connectToHost("127.0.0.1", static_cast<quint16>(server_.port()));
        ASSERT_TRUE(socket->waitForConnected(5000));
        socket->write(
            "GET /api/vorelune/apps/v2/stream/tr-012 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
            "Authorization: Bearer " +
            QByteArray::fromStdString(tokens.access) + "\r\n\r\n");
        // Waiting for the first bytes makes sure that the answer has begun before the client goes.
        ASSERT_TRUE(socket->waitForReadyRead(5000));
        // Twelve bytes are exactly the length of "HTTP/1.1 200"; the rest is left unread.
        EXPECT_TRUE(socket->read(12).startsWith("HTTP/1.1 200"));
        leavers.push_back(std::move(socket));
    }
    for (auto& socket : leavers) {
        // abort() closes at once, without the orderly shutdown a finished client would make.
        socket->abort();
    }
    HttpReply again = server_.get(kApi + "/stream/tr-012", tokens.access);
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.body, whole.body);
    HttpReply part = server_.send("GET", kApi + "/stream/tr-012", tokens.access, {},
                                  {{"Range", "bytes=100-199"}});
    // Both ends of a byte range are included, so 100-199 is 100 bytes starting at offset 100.
    EXPECT_EQ(part.body, whole.body.mid(100, 100));
    EXPECT_EQ(server_.get(kApi + "/catalog/albums", tokens.access).status, 200);
}

TEST_F(DemoServerTest, LargeCatalogueForBenchmarks) {
    QElapsedTimer timer;
    // Started before the server, so that building the catalogue is part of the measured time.
    timer.start();
    ASSERT_TRUE(server_.start({"--catalog-size", "10000", "--auto-approve"}));
    const qint64 startMs = timer.elapsed();
    // Audio and covers are made on request: start-up stays short, even in
    // sanitised builds.
    EXPECT_LT(startMs, 10000);
    std::printf("[ info ] 10000-track catalogue ready in %lld ms\n",
                static_cast<long long>(startMs));

    Tokens tokens = server_.signIn();
    Json albums = server_.get(kApi + "/catalog/albums", tokens.access).json()["data"];
    // 10000 tracks at ten to an album make 1000 albums. The last one must therefore end with
    // tr-10000, which is checked through its detail page.
    ASSERT_EQ(albums.size(), 1000u);
    vorelune::Album last = vorelune::Album::fromJson(albums.back());
    Json detail = server_.get(kApi + "/catalog/albums/" + last.id(), tokens.access).json()["data"];
    ASSERT_EQ(detail["tracks"].size(), 10u);
    EXPECT_EQ(vorelune::Track::fromJson(detail["tracks"].back()).id(), "tr-10000");
    EXPECT_EQ(server_.get(kApi + "/covers/al-1000.png", tokens.access).header("content-type"),
              "image/png");
    HttpReply audio =
        server_.send("GET", kApi + "/stream/tr-9999", tokens.access, {}, {{"Range", "bytes=0-3"}});
    // A WAV file begins with these four letters, so the range 0-3 is enough to show that audio
    // exists for a late track.
    EXPECT_EQ(audio.body, "RIFF");
    EXPECT_FALSE(
        server_.get(kApi + "/catalog/search?q=horizons", tokens.access).json()["data"].empty());
    server_.stop();

    // Past the 600 title pairs every track can still be told apart (a smaller
    // catalogue keeps the sanitised run short).
    ASSERT_TRUE(server_.start({"--catalog-size", "1300", "--auto-approve"}));
    // Signs in again, as the tokens held so far came from the previous run.
    tokens = server_.signIn();
    Json tracks = server_.get(kApi + "/catalog/tracks", tokens.access).json()["data"];
    ASSERT_EQ(tracks.size(), 1300u);
    // A set drops duplicates, so it reaches 1300 entries only if no two tracks share both title
    // and artist. With 600 title pairs, 1300 tracks go through them more than twice.
    std::set<std::pair<QString, QString>> titles;
    for (const auto& j : tracks) {
        vorelune::Track t = vorelune::Track::fromJson(j);
        titles.emplace(t.title(), t.artist());
        // Each generated track must last between 20 and 90 seconds, both included.
        ASSERT_TRUE(t.durationMs() >= 20000 && t.durationMs() <= 90000) << j.dump();
    }
    EXPECT_EQ(titles.size(), 1300u);
}
