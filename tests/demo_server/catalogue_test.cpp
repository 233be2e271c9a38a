#include <gtest/gtest.h>

#include <QImage>
#include <QRegularExpression>
#include <QUrl>
#include <set>

#include "demo_server/demo_server_fixture.h"

using vorelune::test::DemoServerTest;
using vorelune::test::HttpReply;
using vorelune::test::Json;
using vorelune::test::Tokens;

namespace {

const QString kApi = "/api/vorelune/apps/v2";

// The envelope's data, after checking the envelope itself.
Json data(const HttpReply& reply) {
    EXPECT_EQ(reply.status, 200) << reply.body.left(300).toStdString();
    EXPECT_TRUE(reply.header("content-type").startsWith("application/json"));
    Json body = reply.json();
    EXPECT_EQ(body["ok"], true);
    EXPECT_TRUE(body.contains("data"));
    return body["data"];
}

}  // namespace

TEST_F(DemoServerTest, CatalogueIsCompleteConsistentAndTheSameOnEveryRun) {
    server_.start();
    Tokens tokens = server_.signIn();
    Json albums = data(server_.get(kApi + "/catalog/albums", tokens.access));
    Json tracks = data(server_.get(kApi + "/catalog/tracks", tokens.access));
    ASSERT_EQ(albums.size(), 12u);
    ASSERT_EQ(tracks.size(), 120u);

    std::set<std::string> ids;
    for (const auto& t : tracks) {
        ids.insert(t["id"].get<std::string>());
        EXPECT_FALSE(t["title"].get<std::string>().empty());
        EXPECT_FALSE(t["artist"].get<std::string>().empty());
        std::int64_t ms = t["duration_ms"];
        EXPECT_TRUE(ms >= 20000 && ms <= 60000) << t.dump();
        EXPECT_EQ(t["is_favorite"], false);
        EXPECT_EQ(t["stream_url"], "/api/vorelune/apps/v2/stream/" + t["id"].get<std::string>());
    }
    EXPECT_EQ(ids.size(), 120u);

    for (const auto& a : albums) {
        EXPECT_FALSE(a.contains("tracks")) << "the list stays light";
        Json detail = data(server_.get(kApi + "/catalog/albums/" + QString::fromStdString(a["id"]),
                                       tokens.access));
        ASSERT_EQ(detail["tracks"].size(), a["track_count"].get<size_t>());
        std::int64_t total = 0;
        for (const auto& t : detail["tracks"]) {
            total += t["duration_ms"].get<std::int64_t>();
            EXPECT_EQ(t["album"], a["title"]);
            EXPECT_EQ(t["cover_file"], a["cover_file"]);
        }
        EXPECT_EQ(total, a["duration_ms"].get<std::int64_t>());
    }

    Json one = data(server_.get(kApi + "/catalog/tracks/tr-042", tokens.access));
    EXPECT_EQ(one["id"], "tr-042");
    EXPECT_EQ(server_.get(kApi + "/catalog/tracks/nope", tokens.access).status, 404);
    EXPECT_EQ(server_.get(kApi + "/catalog/albums/nope", tokens.access).json()["ok"], false);

    server_.stop();
    server_.start();
    Tokens again = server_.signIn();
    EXPECT_EQ(data(server_.get(kApi + "/catalog/tracks", again.access)), tracks);
}

TEST_F(DemoServerTest, LyricsAreTimedPlainOrAbsent) {
    server_.start();
    Tokens tokens = server_.signIn();
    static const QRegularExpression timed(R"(^\[(\d{2}):(\d{2})\.(\d{2})\]\S)");
    int synced = 0;
    int plain = 0;
    int none = 0;
    for (int n = 1; n <= 12; ++n) {
        QString id = QStringLiteral("tr-%1").arg(n, 3, 10, QLatin1Char('0'));
        Json track = data(server_.get(kApi + "/catalog/tracks/" + id, tokens.access));
        Json lyrics = data(server_.get(kApi + "/catalog/tracks/" + id + "/lyrics", tokens.access));
        if (lyrics["lyrics"].is_null()) {
            ++none;
            EXPECT_EQ(lyrics["synced"], false);
            EXPECT_EQ(track["has_lyrics"], false);
            continue;
        }
        EXPECT_EQ(track["has_lyrics"], true);
        QStringList lines =
            QString::fromStdString(lyrics["lyrics"]).split('\n', Qt::SkipEmptyParts);
        if (lyrics["synced"] == true) {
            ++synced;
            qint64 previous = -1;
            int stamped = 0;
            for (const QString& line : lines) {
                auto m = timed.match(line);
                if (!m.hasMatch()) {
                    EXPECT_TRUE(line.startsWith("[ar:") || line.startsWith("[ti:") ||
                                line.startsWith("[al:"))
                        << line.toStdString();
                    continue;
                }
                ++stamped;
                qint64 at = m.captured(1).toInt() * 60000 + m.captured(2).toInt() * 1000 +
                            m.captured(3).toInt() * 10;
                EXPECT_GT(at, previous);
                EXPECT_LT(at, track["duration_ms"].get<qint64>());
                previous = at;
            }
            EXPECT_GE(stamped, 4);
        } else {
            ++plain;
            for (const QString& line : lines) {
                EXPECT_FALSE(line.startsWith('[')) << line.toStdString();
            }
        }
    }
    EXPECT_EQ(synced, 4);
    EXPECT_EQ(plain, 4);
    EXPECT_EQ(none, 4);
}

TEST_F(DemoServerTest, SearchIgnoresCaseAndAccentsAndNeedsEveryWord) {
    server_.start();
    Tokens tokens = server_.signIn();
    auto search = [&](const QString& q) {
        return data(
            server_.get(kApi + "/catalog/search?q=" + QUrl::toPercentEncoding(q), tokens.access));
    };
    Json eloise = search("ELOISE");
    ASSERT_EQ(eloise.size(), 10u);
    for (const auto& t : eloise) {
        EXPECT_EQ(t["artist"], "Éloïse Fontaine");
    }
    EXPECT_EQ(search("éloïse fontaine"), eloise);
    Json both = search("  valse   MINUIT ");
    ASSERT_EQ(both.size(), 1u);
    EXPECT_EQ(both[0]["title"], "La valse de minuit");
    EXPECT_TRUE(search("").empty());
    EXPECT_TRUE(search("zzzz introuvable").empty());
}

TEST_F(DemoServerTest, StreamsAreWavFilesServedWithByteRanges) {
    server_.start();
    Tokens tokens = server_.signIn();
    Json track = data(server_.get(kApi + "/catalog/tracks/tr-007", tokens.access));
    const QString path = kApi + "/stream/tr-007";

    HttpReply whole = server_.get(path, tokens.access);
    ASSERT_EQ(whole.status, 200);
    EXPECT_EQ(whole.header("content-type"), "audio/wav");
    EXPECT_EQ(whole.header("accept-ranges"), "bytes");
    const qint64 size = 44 + track["duration_ms"].get<qint64>() * 22050 / 1000 * 2;
    ASSERT_EQ(whole.body.size(), size);
    EXPECT_EQ(whole.header("content-length").toLongLong(), size);
    EXPECT_TRUE(whole.body.startsWith("RIFF"));
    EXPECT_EQ(whole.body.mid(8, 8), "WAVEfmt ");
    // Not silence.
    int loud = 0;
    for (qint64 i = 44; i + 1 < size; i += 2) {
        qint16 sample = static_cast<qint16>(static_cast<quint8>(whole.body[i]) |
                                            static_cast<quint8>(whole.body[i + 1]) << 8);
        loud += std::abs(sample) > 3000;
    }
    EXPECT_GT(loud, size / 200);

    struct Case {
        QByteArray range;
        int status;
        qint64 first;
        qint64 last;  // inclusive; unused for 416
    };
    const Case cases[] = {
        {"bytes=0-99", 206, 0, 99},
        {"bytes=45-45", 206, 45, 45},  // a single byte in the middle of a sample
        {"bytes=1000-", 206, 1000, size - 1},
        {"bytes=-10", 206, size - 10, size - 1},
        {"bytes=0-99999999", 206, 0, size - 1},
        {"bytes=" + QByteArray::number(size) + "-", 416, 0, 0},
        {"bytes=0-10,20-30", 200, 0, size - 1},  // several ranges: the whole file
    };
    for (const auto& c : cases) {
        HttpReply part = server_.send("GET", path, tokens.access, {}, {{"Range", c.range}});
        EXPECT_EQ(part.status, c.status) << c.range.toStdString();
        if (c.status == 416) {
            EXPECT_EQ(part.header("content-range"), "bytes */" + QByteArray::number(size));
            continue;
        }
        EXPECT_EQ(part.body, whole.body.mid(c.first, c.last - c.first + 1))
            << c.range.toStdString();
        if (c.status == 206) {
            EXPECT_EQ(part.header("content-range"), "bytes " + QByteArray::number(c.first) + "-" +
                                                        QByteArray::number(c.last) + "/" +
                                                        QByteArray::number(size));
        }
    }
    // The older stream path serves the same file; an unknown track is 404.
    EXPECT_EQ(server_.get("/api/vorelune/apps/stream/tr-007", tokens.access).body, whole.body);
    EXPECT_EQ(server_.get(kApi + "/stream/tr-999", tokens.access).status, 404);
}

TEST_F(DemoServerTest, CoversAreDistinctPngImages) {
    server_.start();
    Tokens tokens = server_.signIn();
    QByteArray first;
    for (QString name : {"al-01.png", "al-02.png"}) {
        HttpReply cover = server_.get(kApi + "/covers/" + name, tokens.access);
        ASSERT_EQ(cover.status, 200);
        EXPECT_EQ(cover.header("content-type"), "image/png");
        QImage image = QImage::fromData(cover.body, "PNG");
        EXPECT_EQ(image.size(), QSize(320, 320));
        EXPECT_NE(cover.body, first);
        first = cover.body;
    }
    EXPECT_EQ(server_.get(kApi + "/covers/al-99.png", tokens.access).status, 404);
}

TEST_F(DemoServerTest, BootstrapAndThemeDocumentsHaveTheShapesTheClientReads) {
    server_.start({"--amoled"});
    Tokens tokens = server_.signIn();
    Json boot = data(server_.get(kApi + "/bootstrap", tokens.access));
    EXPECT_TRUE(boot["capabilities"].is_object());
    EXPECT_TRUE(boot["endpoints"].is_object());
    EXPECT_TRUE(boot["api_version"].is_string());
    // The theme is public: the palette may be fetched before signing in.
    Json theme = data(server_.get(kApi + "/theme"));
    EXPECT_EQ(boot["theme"], theme);
    EXPECT_EQ(theme["isAmoled"], true);
    static const QRegularExpression colour("^#[0-9A-F]{6}$");
    for (const char* key : {"gold", "secondary", "text", "bg_dark", "bg_surface", "bg_card"}) {
        EXPECT_TRUE(colour.match(QString::fromStdString(theme["theme_colors"][key])).hasMatch())
            << key;
    }
    EXPECT_EQ(server_.get(kApi + "/bootstrap").status, 401);
}
