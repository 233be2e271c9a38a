/*
 * Checks the demo server's catalogue, lyrics, search, audio, covers, bootstrap and theme answers
 * over HTTP. Each test starts a server, signs in and requests documents with the access token;
 * envelopeData() yields the payload, which is often parsed with the client's own Track and Album
 * models, so a record passes only if the client can read it. Expected titles, counts and ids are
 * written into the tests, which works because the catalogue is the same on every run.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QRegularExpression>
#include <QUrl>
#include <set>

#include "core/models/album.h"
#include "core/models/track.h"
#include "demo_server/demo_server_fixture.h"

using namespace vorelune::test;

namespace {}  // namespace

// Goes from the lists to the single records and then across a restart, so that lists, details and
// totals must agree with each other before two runs are compared.
TEST_F(DemoServerTest, CatalogueIsCompleteConsistentAndTheSameOnEveryRun) {
    server_.start();
    Tokens tokens = server_.signIn();
    Json albums = envelopeData(server_.get(kApi + "/catalog/albums", tokens.access));
    Json tracks = envelopeData(server_.get(kApi + "/catalog/tracks", tokens.access));
    ASSERT_EQ(albums.size(), 12u);
    ASSERT_EQ(tracks.size(), 120u);

    // Read as the client reads them, whatever the spelling of each record.
    std::set<QString> ids;
    for (const auto& j : tracks) {
        vorelune::Track t = vorelune::Track::fromJson(j);
        // Duplicates collapse in the set, so its size of 120 after the loop proves that the ids
        // are unique.
        ids.insert(t.id());
        EXPECT_FALSE(t.title().isEmpty()) << j.dump();
        EXPECT_FALSE(t.artist().isEmpty()) << j.dump();
        EXPECT_TRUE(t.album() && !t.album()->isEmpty()) << j.dump();
        EXPECT_TRUE(t.coverFile() && t.coverFile()->endsWith(".png")) << j.dump();
        // Only the ending is compared, because the reference may be a path, a bare name or an
        // absolute URL.
        EXPECT_TRUE(t.streamUrl() && t.streamUrl()->endsWith(t.id())) << j.dump();
        EXPECT_TRUE(t.durationMs() >= 20000 && t.durationMs() <= 90000) << j.dump();
        EXPECT_FALSE(t.isFavorite());
    }
    EXPECT_EQ(ids.size(), 120u);

    for (const auto& j : albums) {
        EXPECT_FALSE(j.contains("tracks")) << "the list stays light";
        vorelune::Album a = vorelune::Album::fromJson(j);
        // The id becomes the last part of the next URL; an empty one would ask for a different
        // path, so the test stops here.
        ASSERT_FALSE(a.id().isEmpty()) << j.dump();
        Json detail = envelopeData(server_.get(kApi + "/catalog/albums/" + a.id(), tokens.access));
        EXPECT_EQ(vorelune::Album::fromJson(detail).id(), a.id());
        ASSERT_EQ(detail["tracks"].size(), static_cast<size_t>(a.trackCount()));
        std::int64_t total = 0;
        for (const auto& t : detail["tracks"]) {
            vorelune::Track track = vorelune::Track::fromJson(t);
            total += track.durationMs();
            EXPECT_EQ(track.album(), a.title());
            EXPECT_EQ(track.artist(), a.artist());
        }
        // The sum must match to the millisecond, so a track's duration has to parse to the exact
        // value whichever key and unit its record uses.
        EXPECT_EQ(total, a.totalDurationMs());
    }

    Json one = envelopeData(server_.get(kApi + "/catalog/tracks/tr-042", tokens.access));
    EXPECT_EQ(vorelune::Track::fromJson(one).id(), "tr-042");
    EXPECT_EQ(server_.get(kApi + "/catalog/tracks/nope", tokens.access).status, 404);
    // With twelve albums, 0 and 13 lie just outside a count from 1 to 12. "007" and "-1" catch a
    // lookup that reads the text loosely as a number, where "007" would pass for 7.
    for (QString unknown : {"nope", "0", "13", "007", "-1"}) {
        HttpReply missing = server_.get(kApi + "/catalog/albums/" + unknown, tokens.access);
        EXPECT_EQ(missing.status, 404) << unknown.toStdString();
        EXPECT_EQ(missing.json()["ok"], false);
    }

    // The same documents on every run, but for the port in absolute URLs.
    auto portless = [&](const Json& list) {
        // Reads the base URL at the time of the call, so each list is stripped of the address of
        // the run that produced it.
        return QString::fromStdString(list.dump()).replace(server_.baseUrl(), "ORIGIN");
    };
    // Must be taken before the stop, while baseUrl() still matches the addresses inside these
    // tracks.
    const QString first = portless(tracks);
    server_.stop();
    server_.start();
    // A new sign-in is needed because access tokens do not survive a restart.
    Tokens again = server_.signIn();
    EXPECT_EQ(portless(envelopeData(server_.get(kApi + "/catalog/tracks", again.access))), first);
}

// Collects what occurs anywhere in the two lists and then looks for each expected spelling. A
// spelling needs to occur in one record only, so changing a single record can make this test fail.
TEST_F(DemoServerTest, RecordsComeInEverySpellingTheClientAccepts) {
    server_.start();
    Tokens tokens = server_.signIn();
    Json tracks = envelopeData(server_.get(kApi + "/catalog/tracks", tokens.access));
    Json albums = envelopeData(server_.get(kApi + "/catalog/albums", tokens.access));
    std::set<std::string> keys;
    std::set<std::string> kinds;  // how ids, durations and favourites are given
    for (const auto& list : {tracks, albums}) {
        for (const auto& record : list) {
            for (const auto& [key, value] : record.items()) {
                keys.insert(key);
                // Pairs the key with its JSON type: a favorite of 0 gives "favorite:number" and
                // one of false gives "favorite:boolean".
                kinds.insert(key + ":" + value.type_name());
            }
        }
    }
    for (const char* key :
         {"id",           "track_id",    "album_id",   "title",      "name",
          "track_title",  "album_title", "artist",     "author",     "track_artist",
          "album_artist", "album",       "album_name", "cover_file", "coverFile",
          "cover",        "cover_url",   "coverUrl",   "stream_url", "streamUrl",
          "stream",       "duration_ms", "durationMs", "duration",   "duration_seconds",
          "is_favorite",  "isFavorite",  "favorite"}) {
        EXPECT_TRUE(keys.count(key)) << key;
    }
    for (const char* kind : {"id:string", "id:number", "cover:string", "cover:object",
                             "favorite:number", "favorite:boolean", "duration_seconds:number"}) {
        EXPECT_TRUE(kinds.count(kind)) << kind;
    }
    // Media references in each form the client resolves: current and older
    // paths, bare names and absolute URLs on the server's own address.
    std::set<std::string> forms;
    for (const auto& j : tracks) {
        QString stream = *vorelune::Track::fromJson(j).streamUrl();
        // A reference that fits no known form is inserted as it stands, so the comparison below
        // fails and prints the offending text. An absolute URL on another address ends up there
        // too.
        forms.insert(stream.startsWith("/api/vorelune/apps/v2/stream/") ? "current"
                     : stream.startsWith("/api/vorelune/apps/stream/")  ? "older"
                     : stream.startsWith(server_.baseUrl())             ? "absolute"
                     : stream.startsWith("tr-")                         ? "bare"
                                                                        : stream.toStdString());
    }
    EXPECT_EQ(forms, (std::set<std::string>{"current", "older", "absolute", "bare"}));
    // Byte ranges include both ends, so 0-3 fetches four bytes, just the "RIFF" mark at the start
    // of a WAV file.
    HttpReply older = server_.send("GET", "/api/vorelune/apps/stream/tr-002", tokens.access, {},
                                   {{"Range", "bytes=0-3"}});
    EXPECT_EQ(older.body, "RIFF");
    // One path lacks the version part and the other lacks the file extension; both must still lead
    // to the image.
    for (const char* path :
         {"/api/vorelune/apps/covers/al-01.png", "/api/vorelune/apps/v2/covers/al-01"}) {
        EXPECT_EQ(server_.get(path, tokens.access).header("content-type"), "image/png") << path;
    }
}

TEST_F(DemoServerTest, LyricsAreTimedPlainOrAbsent) {
    server_.start();
    Tokens tokens = server_.signIn();
    // Captures minutes, seconds and hundredths, and wants text directly after the bracket, so a
    // stamp without words does not match.
    static const QRegularExpression timed(R"(^\[(\d{2}):(\d{2})\.(\d{2})\]\S)");
    int synced = 0;
    int plain = 0;
    int none = 0;
    for (int n = 1; n <= 12; ++n) {
        // Pads the number to three digits: 7 becomes "tr-007".
        QString id = QStringLiteral("tr-%1").arg(n, 3, 10, QLatin1Char('0'));
        Json track = envelopeData(server_.get(kApi + "/catalog/tracks/" + id, tokens.access));
        Json lyrics =
            envelopeData(server_.get(kApi + "/catalog/tracks/" + id + "/lyrics", tokens.access));
        // Absent lyrics are a successful answer with a null member, not an error, and the track
        // record has to say the same in has_lyrics.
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
            // Starts below zero so that a first line stamped [00:00.00] passes the strict
            // comparison.
            qint64 previous = -1;
            int stamped = 0;
            for (const QString& line : lines) {
                auto m = timed.match(line);
                if (!m.hasMatch()) {
                    // Artist, title and album tags are the only unstamped lines allowed in synced
                    // lyrics.
                    EXPECT_TRUE(line.startsWith("[ar:") || line.startsWith("[ti:") ||
                                line.startsWith("[al:"))
                        << line.toStdString();
                    continue;
                }
                ++stamped;
                // Converts to milliseconds: [01:02.50] gives 60000 + 2000 + 500 = 62500.
                qint64 at = m.captured(1).toInt() * 60000 + m.captured(2).toInt() * 1000 +
                            m.captured(3).toInt() * 10;
                // Strictly greater, so two lines with the same stamp fail just as lines out of
                // order do.
                EXPECT_GT(at, previous);
                EXPECT_LT(at, vorelune::Track::fromJson(track).durationMs());
                previous = at;
            }
            // Without a minimum, lyrics made up of tags alone would pass.
            EXPECT_GE(stamped, 4);
        } else {
            ++plain;
            for (const QString& line : lines) {
                EXPECT_FALSE(line.startsWith('[')) << line.toStdString();
            }
        }
    }
    // The twelve tracks split evenly over the three kinds, so changing the lyrics of one of them
    // upsets two of these counts.
    EXPECT_EQ(synced, 4);
    EXPECT_EQ(plain, 4);
    EXPECT_EQ(none, 4);
}

TEST_F(DemoServerTest, SearchIgnoresCaseAndAccentsAndNeedsEveryWord) {
    server_.start();
    Tokens tokens = server_.signIn();
    auto search = [&](const QString& q) {
        // Encoding the query carries accents and repeated spaces to the server unchanged.
        return envelopeData(
            server_.get(kApi + "/catalog/search?q=" + QUrl::toPercentEncoding(q), tokens.access));
    };
    Json eloise = search("ELOISE");
    ASSERT_EQ(eloise.size(), 10u);
    for (const auto& t : eloise) {
        EXPECT_EQ(vorelune::Track::fromJson(t).artist(), "Éloïse Fontaine");
    }
    // Compares the full result, order included, so the accented lower-case query must give the
    // same ten records as the plain capitals.
    EXPECT_EQ(search("éloïse fontaine"), eloise);
    // Extra spaces are ignored and the words need not be adjacent: the title found has "de"
    // between them.
    Json both = search("  valse   MINUIT ");
    ASSERT_EQ(both.size(), 1u);
    EXPECT_EQ(vorelune::Track::fromJson(both[0]).title(), "La valse de minuit");
    // An empty query finds nothing rather than the whole catalogue.
    EXPECT_TRUE(search("").empty());
    EXPECT_TRUE(search("zzzz introuvable").empty());
}

TEST_F(DemoServerTest, StreamsAreWavFilesServedWithByteRanges) {
    server_.start();
    Tokens tokens = server_.signIn();
    Json track = envelopeData(server_.get(kApi + "/catalog/tracks/tr-007", tokens.access));
    const QString path = kApi + "/stream/tr-007";

    HttpReply whole = server_.get(path, tokens.access);
    ASSERT_EQ(whole.status, 200);
    EXPECT_EQ(whole.header("content-type"), "audio/wav");
    EXPECT_EQ(whole.header("accept-ranges"), "bytes");
    // A 44-byte header, then 22050 samples a second of two bytes each. For 20000 ms that is 441000
    // samples, or 882000 bytes, and 882044 in all. Dividing before the final doubling keeps the
    // data to whole samples.
    const qint64 size = 44 + vorelune::Track::fromJson(track).durationMs() * 22050 / 1000 * 2;
    // The loop below indexes the body up to size, so a shorter body has to end the test here.
    ASSERT_EQ(whole.body.size(), size);
    EXPECT_EQ(whole.header("content-length").toLongLong(), size);
    EXPECT_TRUE(whole.body.startsWith("RIFF"));
    EXPECT_EQ(whole.body.mid(8, 8), "WAVEfmt ");
    // Not silence.
    int loud = 0;
    for (qint64 i = 44; i + 1 < size; i += 2) {
        // Samples are little-endian: bytes 0x10 0x27 make 0x2710, which is 10000. The casts to
        // quint8 keep a byte above 0x7F from being sign-extended and spoiling the high half.
        qint16 sample = static_cast<qint16>(static_cast<quint8>(whole.body[i]) |
                                            static_cast<quint8>(whole.body[i + 1]) << 8);
        loud += std::abs(sample) > 3000;
    }
    // About half of size is the number of samples, so size / 200 asks for roughly one loud sample
    // in a hundred.
    EXPECT_GT(loud, size / 200);

    struct Case {
        QByteArray range;
        int status;
        qint64 first;
        qint64 last;  // inclusive; unused for 416
    };
    // A missing end runs to the last byte, "-10" means the final ten bytes, and an end beyond the
    // file is cut to size - 1. A start equal to size is one past the last byte, so there is
    // nothing to send and the answer is 416.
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
            // A refused range still tells the client the full length, with "*" in place of the
            // positions.
            EXPECT_EQ(part.header("content-range"), "bytes */" + QByteArray::number(size));
            continue;
        }
        // Both ends are inclusive, hence the + 1: 0 to 99 is 100 bytes.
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
        // Data that cannot be decoded gives a null image of size 0 by 0, so the size check covers
        // decoding too.
        QImage image = QImage::fromData(cover.body, "PNG");
        EXPECT_EQ(image.size(), QSize(320, 320));
        // On the first pass this compares with an empty array; on the second it compares the two
        // covers.
        EXPECT_NE(cover.body, first);
        first = cover.body;
    }
    EXPECT_EQ(server_.get(kApi + "/covers/al-99.png", tokens.access).status, 404);
}

TEST_F(DemoServerTest, BootstrapAndThemeDocumentsHaveTheShapesTheClientReads) {
    // The switch is what makes isAmoled true below.
    server_.start({"--amoled"});
    Tokens tokens = server_.signIn();
    Json boot = envelopeData(server_.get(kApi + "/bootstrap", tokens.access));
    EXPECT_TRUE(boot["capabilities"].is_object());
    EXPECT_TRUE(boot["endpoints"].is_object());
    EXPECT_TRUE(boot["api_version"].is_string());
    // The theme is public: the palette may be fetched before signing in.
    Json theme = envelopeData(server_.get(kApi + "/theme"));
    // Bootstrap embeds the same theme document that the public endpoint serves, so a change to one
    // must reach the other.
    EXPECT_EQ(boot["theme"], theme);
    EXPECT_EQ(theme["isAmoled"], true);
    // Accepts six upper-case hex digits and nothing else: "#1A2B3C" passes, while "#1a2b3c" or a
    // value with an alpha part fails.
    static const QRegularExpression colour("^#[0-9A-F]{6}$");
    for (const char* key : {"gold", "secondary", "text", "bg_dark", "bg_surface", "bg_card"}) {
        EXPECT_TRUE(colour.match(QString::fromStdString(theme["theme_colors"][key])).hasMatch())
            << key;
    }
    EXPECT_EQ(server_.get(kApi + "/bootstrap").status, 401);
}

// A server address typed with a trailing "/" makes the client ask for "//api/...".
TEST_F(DemoServerTest, RepeatedSlashesInPathsAreMerged) {
    server_.start();
    Tokens tokens = server_.signIn();
    const struct {
        QString path;
        QByteArray contentType;
    } cases[] = {
        {"//api/vorelune/apps/v2/stream/tr-001", "audio/wav"},
        {"//api/vorelune/apps/v2/covers/al-01.png", "image/png"},
        {"/api//vorelune///apps/v2/covers/al-01.png", "image/png"},
        {"//api/vorelune/apps/v2/catalog/tracks/tr-001", "application/json"},
    };
    for (const auto& c : cases) {
        HttpReply reply = server_.send("GET", c.path, tokens.access, {}, {{"Range", "bytes=0-3"}});
        // Integer division accepts any 2xx status, since a request with a Range header may be
        // answered with 206 or with 200.
        EXPECT_EQ(reply.status / 100, 2) << c.path.toStdString();
        EXPECT_TRUE(reply.header("content-type").startsWith(c.contentType))
            << c.path.toStdString() << " " << reply.header("content-type").toStdString();
    }
    // The bearer check still holds on the merged path.
    EXPECT_EQ(server_.get("//api/vorelune/apps/v2/stream/tr-001").status, 401);
    EXPECT_EQ(server_.get("//api/vorelune/apps/v2/stream/nope", tokens.access).status, 404);
    // The requests above all wrote this path with doubled slashes, so finding it in this form
    // shows that the server records the merged path.
    EXPECT_TRUE(server_.waitForRequest("GET", "/api/vorelune/apps/v2/stream/tr-001"));
}
