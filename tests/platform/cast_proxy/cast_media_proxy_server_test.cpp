/*
 * Drives the media proxy over real sockets on the loopback interface. A LoopbackServer plays the
 * media server upstream, request() and exchange() play the receiver, and parse() splits what came
 * back; RecordedRequest shows what the proxy sent on. Nothing moves unless the event loop runs, so
 * the tests wait through processUntil instead of blocking. The usual order is to listen, register
 * a remote URL, then fetch the local URL that registering returned. The last test puts the proxy
 * inside a ChromecastSession to check how long registrations live.
 */
#include "platform/cast/cast_media_proxy_server.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTcpSocket>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "platform/cast/chromecast_session.h"
#include "support/async.h"
#include "support/loopback_server.h"
#include "support/test_cast_receiver.h"

namespace vorelune {
namespace {

using namespace std::chrono_literals;
using test::LoopbackServer;
using test::processFor;
using test::processUntil;
using test::RecordedRequest;
using test::Reply;

// The path has no file extension, which is why the local URLs made for it end in the fallback name
// media.mp3.
const QString kStream = QStringLiteral("/api/stream/7");
const QByteArray kToken = "Bearer secret-token-42";

// A pattern that shows displaced data: i * 7 alone repeats after 256 bytes, and i / 251 breaks
// that up. Byte 0 is 0, while byte 256 is (1792 + 1) & 0xff = 1, so a body shifted by a whole 256
// bytes does not compare equal.
QByteArray mediaBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    }
    return bytes;
}

// An answer as a client reads it off the wire.
struct Answer {
    bool answered = false;  // a status line arrived
    // Stays 0 when no valid status line came, so comparing it with an expected status fails by
    // itself.
    int status = 0;
    HttpHeaders headers;
    QByteArray body;
    QByteArray raw;

    QByteArray header(const QByteArray& name) const { return headers.value(name); }
};

// The body is whatever follows the blank line, without regard to Content-Length, so a transfer
// that was cut shows as a body shorter than its header claims. Lines are split at the line feed,
// and trimming takes off the carriage return. Without a complete head, `answered` stays false and
// `raw` still holds what arrived.
Answer parse(const QByteArray& raw) {
    Answer answer;
    answer.raw = raw;
    const qsizetype end = raw.indexOf("\r\n\r\n");
    if (end < 0) {
        return answer;
    }
    const QList<QByteArray> lines = raw.left(end).split('\n');
    const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
    if (statusLine.size() < 2 || statusLine[0] != "HTTP/1.1") {
        return answer;
    }
    answer.answered = true;
    answer.status = statusLine[1].toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        answer.headers.add(lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed());
    }
    answer.body = raw.mid(end + 4);
    return answer;
}

// Sends `request` as is and reads until the server closes the connection.
Answer exchange(const QString& host, quint16 port, const QByteArray& request) {
    QTcpSocket socket;
    QByteArray raw;
    bool closed = false;
    // The handlers are in place before connectToHost, so no signal can be missed. The request can
    // be written once the connection stands, and processUntil below runs the loop that delivers
    // it.
    QObject::connect(&socket, &QTcpSocket::connected, [&] { socket.write(request); });
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { raw += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, [&] { closed = true; });
    // A refused connection reports an error without ever having been connected, so waiting for
    // disconnected alone would run into the time limit.
    QObject::connect(&socket, &QTcpSocket::errorOccurred, [&] { closed = true; });
    socket.connectToHost(host, port);
    EXPECT_TRUE(processUntil([&] { return closed; })) << "the proxy never closed";
    // Picks up bytes that were still buffered when the connection closed.
    raw += socket.readAll();
    return parse(raw);
}

// `extra` consists of whole header lines, each with its own line end, such as "Range:
// bytes=0-\r\n"; the last line end added here then makes the blank line that ends the head. The
// target keeps the path and the query of the URL in encoded form.
Answer request(const QUrl& url, const QByteArray& method = "GET", const QByteArray& extra = {}) {
    const QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    return exchange(url.host(), static_cast<quint16>(url.port()),
                    method + ' ' + target + " HTTP/1.1\r\nHost: " + url.authority().toLatin1() +
                        "\r\n" + extra + "\r\n");
}

// Checked on errors too, because a receiver's player is a web page on another origin: without
// these headers it could not read even the status. The exposed names are those its script needs to
// work out sizes and ranges.
void expectCors(const Answer& answer) {
    EXPECT_EQ(answer.header("Access-Control-Allow-Origin"), "*");
    EXPECT_TRUE(answer.header("Access-Control-Allow-Methods").contains("GET"));
    EXPECT_TRUE(answer.header("Access-Control-Allow-Headers").contains("Range"));
    EXPECT_EQ(answer.header("Access-Control-Expose-Headers"),
              "Content-Length, Content-Range, Accept-Ranges");
    EXPECT_EQ(answer.header("Vary"), "Origin");
}

// Answers byte ranges of `body` the way a media server does.
Reply rangeReply(const QByteArray& body, const RecordedRequest& request) {
    // Matches one range with a start, closed or open. Anything else, a missing header included,
    // gets the whole body with status 200.
    static const QRegularExpression single(QStringLiteral(R"(^bytes=(\d+)-(\d*)$)"));
    const QRegularExpressionMatch match =
        single.match(QString::fromLatin1(request.header("Range")));
    if (!match.hasMatch()) {
        return Reply::text(body, 200, "audio/mpeg").header("Accept-Ranges", "bytes");
    }
    const qint64 first = match.captured(1).toLongLong();
    // An open end, or one past the body, becomes the last byte: for 10000 bytes, "bytes=9000-"
    // gives 9000 to 9999. Both ends are inclusive, hence the + 1 in the length below.
    const qint64 last = match.captured(2).isEmpty()
                            ? body.size() - 1
                            : std::min<qint64>(match.captured(2).toLongLong(), body.size() - 1);
    if (first >= body.size()) {
        return Reply::empty(416).header("Content-Range",
                                        "bytes */" + QByteArray::number(body.size()));
    }
    return Reply::text(body.mid(first, last - first + 1), 206, "audio/mpeg")
        .header("Content-Range", "bytes " + QByteArray::number(first) + '-' +
                                     QByteArray::number(last) + '/' +
                                     QByteArray::number(body.size()));
}

struct ProxyFixture {
    // EXPECT is used because ASSERT returns from the function it stands in, which a constructor
    // does not allow. A failed listen therefore shows up again in the test body, where registering
    // throws.
    explicit ProxyFixture(CastMediaProxyServer::Options options = {})
        : proxy(std::make_shared<SystemSecureRandom>(), options) {
        EXPECT_TRUE(proxy.listen(QHostAddress::LocalHost));
    }

    QUrl registerStream(const QString& path = kStream) {
        return proxy.registerRemote(QUrl(upstream.url(path)),
                                    {{"Authorization", kToken}, {"X-Client", "vorelune"}});
    }

    // The proxy is declared last and so destroyed first, while the upstream it may still be
    // talking to exists.
    LoopbackServer upstream;
    CastMediaProxyServer proxy;
};

TEST(CastMediaProxyServerTest, StreamsWithTheRegisteredHeadersWhichNeverReachTheClient) {
    ProxyFixture f;
    const QByteArray body = mediaBytes(300'000);
    f.upstream.on("GET", kStream, Reply::text(body, 200, "audio/mpeg"));
    const QUrl local = f.registerStream();

    EXPECT_EQ(local.scheme(), "http");
    EXPECT_EQ(local.host(), "127.0.0.1");
    EXPECT_EQ(local.port(), f.proxy.port());
    // The 32 hex digits are 16 random bytes; they are what makes the URL hard to guess, and the
    // file name after them gives the receiver a type to go by.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^/[0-9a-f]{32}/media\\.mp3$"))
                    .match(local.path())
                    .hasMatch())
        << local.path().toStdString();

    const Answer answer = request(local);

    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body.size(), body.size());
    // Comparing inside EXPECT_TRUE keeps a failure from printing 300000 bytes.
    EXPECT_TRUE(answer.body == body);
    EXPECT_EQ(answer.header("Content-Type"), "audio/mpeg");
    EXPECT_EQ(answer.header("Content-Length"), QByteArray::number(body.size()));
    EXPECT_EQ(answer.header("Accept-Ranges"), "bytes");
    expectCors(answer);
    EXPECT_FALSE(answer.raw.left(answer.raw.indexOf("\r\n\r\n")).contains("secret-token"));

    ASSERT_EQ(f.upstream.requestCount("GET", kStream), 1);
    const RecordedRequest sent = *f.upstream.lastRequest();
    EXPECT_EQ(sent.header("Authorization"), kToken);
    EXPECT_EQ(sent.header("X-Client"), "vorelune");
    // A compressed body would no longer match the lengths and byte ranges that are passed through,
    // so upstream is asked for the plain bytes.
    EXPECT_EQ(sent.header("Accept-Encoding"), "identity");
    EXPECT_FALSE(sent.headers.contains("Range"));
}

TEST(CastMediaProxyServerTest, RangesArePassedOnAndTheirAnswersThrough) {
    struct Case {
        const char* name;
        QByteArray range;         // sent by the client
        QByteArray upstreamSees;  // empty: no Range upstream
        int status;
        QByteArray contentRange;
        qsizetype first, length;  // of the body expected
    };
    const qsizetype size = 10'000;
    // The first four go upstream unchanged, and the status and Content-Range come back as upstream
    // gave them, 416 included. The last two do not have the form of a byte range: the header is
    // dropped, and the client gets the whole body with 200 instead of an error.
    const Case cases[] = {
        {"closed range", "bytes=100-199", "bytes=100-199", 206, "bytes 100-199/10000", 100, 100},
        {"open range", "bytes=9000-", "bytes=9000-", 206, "bytes 9000-9999/10000", 9000, 1000},
        {"from the start", "bytes=0-", "bytes=0-", 206, "bytes 0-9999/10000", 0, size},
        {"past the end", "bytes=20000-", "bytes=20000-", 416, "bytes */10000", 0, 0},
        {"not a byte range", "items=1-2", "", 200, "", 0, size},
        {"garbled", "bytes=1-2; evil", "", 200, "", 0, size},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProxyFixture f;
        const QByteArray body = mediaBytes(size);
        f.upstream.onRequest("GET", kStream,
                             [body](const RecordedRequest& r) { return rangeReply(body, r); });

        const Answer answer = request(f.registerStream(), "GET", "Range: " + c.range + "\r\n");

        ASSERT_EQ(f.upstream.requestCount(), 1);
        EXPECT_EQ(f.upstream.lastRequest()->header("Range"), c.upstreamSees);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.header("Content-Range"), c.contentRange);
        // Holds for the 416 as well, where the length is 0: the client must not wait for a body.
        EXPECT_EQ(answer.header("Content-Length"), QByteArray::number(c.length));
        EXPECT_TRUE(answer.body == body.mid(c.first, c.length));
        expectCors(answer);
    }
}

// The head as the proxy reads it (up to the blank line), before it looks up
// what the path names: only a byte range of digits, commas, spaces and tabs
// may go upstream, never a control character inside the header's value.
TEST(CastMediaProxyServerTest, RequestHeadGivesTheMethodThePathAndAByteRangeOnly) {
    struct Case {
        const char* name;
        QByteArray head;
        bool read;
        QByteArray method, path, range;
    };
    // A range that is turned down empties `range` but does not refuse the request. The last Range
    // header decides even if it is the unusable one, so the valid "bytes=1-2" before "items=1-2"
    // is not used. The path loses its query, header names match in any case and with a space
    // before the colon, a bare line feed ends a line, and blanks around the value are trimmed
    // while those inside stay.
    const Case cases[] = {
        {"a receiver's request", "GET /t/media.mp3?x=1 HTTP/1.1\r\nHost: h\r\nRange: bytes=0-",
         true, "GET", "/t/media.mp3", "bytes=0-"},
        {"spaces and tabs in a list", "HEAD /a HTTP/1.0\nrange:  bytes= 1-2 ,\t5-\t", true, "HEAD",
         "/a", "bytes= 1-2 ,\t5-"},
        {"the last Range decides", "GET /a HTTP/1.1\r\nRange: bytes=1-2\r\nRange : items=1-2", true,
         "GET", "/a", ""},
        {"a carriage return inside", "GET /a HTTP/1.1\r\nRange: bytes=\r1-2", true, "GET", "/a",
         ""},
        {"a vertical tab inside", "GET /a HTTP/1.1\r\nRange: bytes=\v1-2", true, "GET", "/a", ""},
        {"a form feed in the list", "GET /a HTTP/1.1\r\nRange: bytes=1-2,\f3-4", true, "GET", "/a",
         ""},
        {"no head at all", "", false, "", "", ""},
        {"no version", "GET /a", false, "", "", ""},
        {"another version", "GET /a HTTP/2", false, "", "", ""},
        {"two spaces", "GET  /a HTTP/1.1", false, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<cast_proxy::RequestHead> head = cast_proxy::parseRequestHead(c.head);
        ASSERT_EQ(head.has_value(), c.read);
        if (head) {
            EXPECT_EQ(head->method, c.method);
            EXPECT_EQ(head->path, c.path);
            EXPECT_EQ(head->range, c.range);
        }
    }
}

// The reply is registered for any method, so the count of HEAD requests is what shows that no body
// was asked for. Fetching with GET would move the whole media just to learn its length.
TEST(CastMediaProxyServerTest, HeadAsksUpstreamForTheHeadOnly) {
    ProxyFixture f;
    const QByteArray body = mediaBytes(5000);
    f.upstream.on("*", kStream, Reply::text(body, 200, "audio/flac"));

    const Answer answer = request(f.registerStream(), "HEAD");

    ASSERT_EQ(f.upstream.requestCount("HEAD", kStream), 1);
    EXPECT_EQ(f.upstream.lastRequest()->header("Authorization"), kToken);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.header("Content-Length"), "5000");
    EXPECT_EQ(answer.header("Content-Type"), "audio/flac");
    EXPECT_EQ(answer.header("Accept-Ranges"), "bytes");
    EXPECT_TRUE(answer.body.isEmpty());
    expectCors(answer);
}

TEST(CastMediaProxyServerTest, AnythingButARegisteredPathIsNotFound) {
    ProxyFixture f;
    f.upstream.on("*", "*", Reply::text("media", 200, "audio/mpeg"));
    const QUrl local = f.registerStream();
    const QString path = local.path();
    // The path is "/<token>/media.mp3"; section 0 is the empty text before the first slash, so
    // section 1 is the token.
    const QString token = path.section(QLatin1Char('/'), 1, 1);
    QString otherToken = token;
    // Swaps the first digit for another valid one, 0 for 1 and anything else for 0, so the token
    // still has the right form and differs only in value.
    otherToken[0] = token[0] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    const QByteArray host = "Host: " + local.authority().toLatin1() + "\r\n";

    struct Case {
        const char* name;
        QByteArray requestLine;
        int status;
    };
    // Shows the order of the checks. A request line that cannot be read gives 400; then the path
    // must name a registered item, else 404 whatever the method; and only for a known path does a
    // wrong method give 405. A POST thus tells a client nothing about paths it does not know.
    const Case cases[] = {
        {"root", "GET / HTTP/1.1", 404},
        {"no token", "GET /media.mp3 HTTP/1.1", 404},
        {"token alone", "GET /" + token.toLatin1() + " HTTP/1.1", 404},
        {"token and slash", "GET /" + token.toLatin1() + "/ HTTP/1.1", 404},
        {"another token", "GET /" + otherToken.toLatin1() + "/media.mp3 HTTP/1.1", 404},
        {"token in capitals", "GET /" + token.toUpper().toLatin1() + "/media.mp3 HTTP/1.1", 404},
        {"truncated token", "GET /" + token.left(31).toLatin1() + "/media.mp3 HTTP/1.1", 404},
        {"other name", "GET /" + token.toLatin1() + "/media.flac HTTP/1.1", 404},
        {"longer path", "GET " + path.toLatin1() + "/x HTTP/1.1", 404},
        {"escaped slash", "GET /" + token.toLatin1() + "%2Fmedia.mp3 HTTP/1.1", 404},
        {"climbing out", "GET /../" + path.toLatin1() + " HTTP/1.1", 404},
        {"absolute form, as to a forward proxy", "GET " + local.toEncoded() + " HTTP/1.1", 404},
        {"preflight elsewhere", "OPTIONS /x/media.mp3 HTTP/1.1", 404},
        {"post elsewhere", "POST /x HTTP/1.1", 404},
        {"post to the item", "POST " + path.toLatin1() + " HTTP/1.1", 405},
        {"delete the item", "DELETE " + path.toLatin1() + " HTTP/1.1", 405},
        {"not http", "GET " + path.toLatin1() + " SPDY/3", 400},
        {"garbage", "\x01\x02garbage", 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Answer answer =
            exchange(local.host(), f.proxy.port(), c.requestLine + "\r\n" + host + "\r\n");
        EXPECT_EQ(answer.status, c.status);
        EXPECT_TRUE(answer.body.isEmpty());
        expectCors(answer);
    }
    // None of the cases above may cause any traffic upstream; this has to be checked before the
    // valid request below, which does.
    EXPECT_EQ(f.upstream.requestCount(), 0);

    // A query changes nothing: the path is what names the item.
    EXPECT_EQ(request(QUrl(local.toString() + QStringLiteral("?t=1"))).status, 200);
}

TEST(CastMediaProxyServerTest, PreflightIsAnsweredWithoutUpstream) {
    ProxyFixture f;
    const QUrl local = f.registerStream();

    // A browser sends such a request before a cross-origin GET that carries a header needing
    // permission. The proxy must answer it alone, since the media server may not know the method
    // or the receiver's origin.
    const Answer answer = request(local, "OPTIONS",
                                  "Origin: https://www.gstatic.com\r\n"
                                  "Access-Control-Request-Method: GET\r\n"
                                  "Access-Control-Request-Headers: range\r\n");

    EXPECT_EQ(answer.status, 204);
    expectCors(answer);
    EXPECT_TRUE(answer.body.isEmpty());
    EXPECT_EQ(f.upstream.requestCount(), 0);
}

TEST(CastMediaProxyServerTest, PlaylistTextIsExact) {
    const QUrl segment(QStringLiteral("http://192.168.1.20:43117/0a1b/media.mp3"));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::optional<double> seconds;
        const char* target;
        const char* extinf;
    };
    // The length is rounded to milliseconds first and the target duration is rounded up from that:
    // 61.5 gives 62, while 10.0004 becomes 10 and stays 10 rather than 11. Trailing zeros are
    // dropped. A length that is missing, zero, negative, infinite or not a number gives 99999 in
    // both places, so a player is not told that the stream ends at once.
    const Case cases[] = {
        {"milliseconds", 214.733, "215", "214.733"},
        {"whole seconds", 200.0, "200", "200"},
        {"tenths", 61.5, "62", "61.5"},
        {"below a second", 0.25, "1", "0.25"},
        {"beyond milliseconds", 10.0004, "10", "10"},
        {"unknown", std::nullopt, "99999", "99999"},
        {"zero", 0.0, "99999", "99999"},
        {"negative", -3.0, "99999", "99999"},
        {"not a number", nan, "99999", "99999"},
        {"infinite", std::numeric_limits<double>::infinity(), "99999", "99999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray expected = QByteArray("#EXTM3U\n#EXT-X-VERSION:3\n") +
                                    "#EXT-X-PLAYLIST-TYPE:VOD\n#EXT-X-TARGETDURATION:" + c.target +
                                    "\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:" + c.extinf +
                                    ",\nhttp://192.168.1.20:43117/0a1b/media.mp3\n#EXT-X-ENDLIST\n";
        // The text is compared whole because players read the format line by line; a changed order
        // or a missing last line feed would count as a failure.
        EXPECT_EQ(CastMediaProxyServer::hlsPlaylist(segment, c.seconds), expected);
    }
}

TEST(CastMediaProxyServerTest, PlaylistIsServedAroundTheRegisteredMedia) {
    ProxyFixture f;
    const QUrl media = f.registerStream();
    const QUrl playlist = f.proxy.wrapInHlsPlaylist(media, 214.733);

    EXPECT_EQ(playlist.host(), "127.0.0.1");
    EXPECT_EQ(playlist.port(), f.proxy.port());
    EXPECT_TRUE(playlist.path().endsWith(QStringLiteral("/playlist.m3u8")));
    // The playlist is registered as an item of its own, with its own token, so a wrapped stream
    // takes two registrations.
    EXPECT_NE(playlist.path().section(QLatin1Char('/'), 1, 1),
              media.path().section(QLatin1Char('/'), 1, 1));

    const Answer answer = request(playlist);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.header("Content-Type"), "application/vnd.apple.mpegurl");
    EXPECT_EQ(answer.body, CastMediaProxyServer::hlsPlaylist(media, 214.733));
    // The line feeds on both sides check that the media URL stands alone on its line, as a
    // playlist entry must.
    EXPECT_TRUE(answer.body.contains("\n" + media.toEncoded() + "\n"));
    expectCors(answer);

    const Answer head = request(playlist, "HEAD");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.header("Content-Length"), QByteArray::number(answer.body.size()));
    EXPECT_TRUE(head.body.isEmpty());
    // The playlist comes from the proxy itself; upstream is first contacted when the receiver
    // fetches the media URL inside it.
    EXPECT_EQ(f.upstream.requestCount(), 0);
}

TEST(CastMediaProxyServerTest, CredentialsStayWithTheRegisteredOrigin) {
    struct Case {
        const char* name;
        bool crossOrigin;
        QByteArray finalSees;  // Authorization where the media is served from
    };
    const Case cases[] = {
        {"same origin", false, kToken},
        {"another origin", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProxyFixture f;
        LoopbackServer other;
        const QByteArray body = mediaBytes(2000);
        other.on("GET", "/cdn/7.mp3", Reply::text(body, 200, "audio/mpeg"));
        f.upstream.on("GET", "/cdn/7.mp3", Reply::text(body, 200, "audio/mpeg"));
        // Two loopback servers differ in their port, and that is enough to make another origin.
        // Both serve the same bytes, so only the record of requests tells where the media came
        // from.
        const LoopbackServer& target = c.crossOrigin ? other : f.upstream;
        f.upstream.on("GET", kStream, Reply::redirect(target.url("/cdn/7.mp3")));

        const Answer answer = request(f.registerStream());

        EXPECT_EQ(answer.status, 200);
        EXPECT_TRUE(answer.body == body);
        ASSERT_EQ(f.upstream.requests("GET", kStream).size(), 1);
        EXPECT_EQ(f.upstream.requests("GET", kStream).first().header("Authorization"), kToken);
        const QList<RecordedRequest> served = target.requests("GET", "/cdn/7.mp3");
        ASSERT_EQ(served.size(), 1);
        // The proxy follows the redirect itself and drops Authorization once the origin changes,
        // so the token is not handed to a foreign server. X-Client, which is no credential, still
        // goes along.
        EXPECT_EQ(served.first().header("Authorization"), c.finalSees);
        EXPECT_EQ(served.first().header("X-Client"), "vorelune");
    }
}

TEST(CastMediaProxyServerTest, UpstreamFailuresAreAnsweredNeverHung) {
    struct Case {
        const char* name;
        Reply reply;
        int status;
    };
    // The 404 and 403 are passed on as they are. A failing server, a dropped or silent connection
    // and a redirect that cannot be followed become 502, meaning that the fault lies behind the
    // proxy.
    const Case cases[] = {
        {"not found", Reply::text("no such track at /secret/path", 404), 404},
        {"forbidden", Reply::text("token expired", 403), 403},
        {"server error", Reply::text("stack trace", 500), 502},
        {"unavailable", Reply::empty(503), 502},
        {"connection dropped", Reply::dropBeforeAnswer(), 502},
        {"silent", Reply::hang(), 502},
        {"endless redirects", Reply::redirect(kStream), 502},
        {"redirect without a place", Reply::empty(302), 502},
        {"redirect to a file", Reply::redirect(QStringLiteral("file:///etc/passwd")), 502},
    };
    CastMediaProxyServer::Options options;
    // Bounds the wait for the silent upstream, which would otherwise hold its case for the full
    // default time.
    options.upstreamTimeout = 300ms;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProxyFixture f(options);
        f.upstream.on("GET", kStream, c.reply);

        const Answer answer = request(f.registerStream());

        EXPECT_EQ(answer.status, c.status);
        // The upstream texts stay behind, since they may name paths or internals that are no
        // business of the receiver.
        EXPECT_TRUE(answer.body.isEmpty()) << answer.body.toStdString();
        expectCors(answer);
        // The transfer may be cleared away just after the client has seen the close, so the count
        // is waited for rather than read once.
        EXPECT_TRUE(processUntil([&] { return f.proxy.activeTransfers() == 0; }));
    }

    // Nobody upstream at all.
    LoopbackServer unused;
    CastMediaProxyServer proxy(std::make_shared<SystemSecureRandom>(), options);
    ASSERT_TRUE(proxy.listen(QHostAddress::LocalHost));
    const QUrl local = proxy.registerRemote(QUrl(test::unreachableBaseUrl() + "/a.mp3"), {});
    EXPECT_EQ(request(local).status, 502);
}

TEST(CastMediaProxyServerTest, BodyCutUpstreamIsCutForTheClient) {
    ProxyFixture f;
    const QByteArray body = mediaBytes(200'000);
    f.upstream.on("GET", kStream, Reply::text(body, 200, "audio/mpeg").dropMidBody(50'000));

    const Answer answer = request(f.registerStream());

    // The status and the length were already sent when the upstream broke off, so the answer can
    // no longer turn into an error. Closing before 200000 bytes is the one sign the client gets,
    // and what did arrive must be an unaltered start of the body.
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.header("Content-Length"), "200000");
    EXPECT_LT(answer.body.size(), body.size());
    EXPECT_TRUE(body.startsWith(answer.body));
}

TEST(CastMediaProxyServerTest, ClientLeavingMidBodyEndsTheUpstreamTransfer) {
    ProxyFixture f;
    const qsizetype size = 2'000'000;
    // About four seconds of body unless the transfer is ended.
    f.upstream.on("GET", kStream,
                  Reply::text(mediaBytes(size), 200, "audio/mpeg").trickle(10'000, 20ms));
    const QUrl local = f.registerStream();

    QTcpSocket client;
    QByteArray received;
    QObject::connect(&client, &QTcpSocket::connected, [&] {
        client.write("GET " + local.path().toLatin1() + " HTTP/1.1\r\nHost: x\r\n\r\n");
    });
    QObject::connect(&client, &QTcpSocket::readyRead, [&] { received += client.readAll(); });
    client.connectToHost(local.host(), f.proxy.port());
    // More than 30000 bytes means at least four chunks of 10000 have been sent on, so the client
    // leaves in the middle of the body and not before it.
    ASSERT_TRUE(processUntil([&] { return received.size() > 30'000; }));
    EXPECT_EQ(f.proxy.activeTransfers(), 1);

    client.abort();

    // The limit of 1.5 seconds lies well below the four seconds the body would take, so a transfer
    // that simply ran to its end could not pass.
    EXPECT_TRUE(processUntil([&] { return f.proxy.activeTransfers() == 0; }, 1500ms));
    EXPECT_LT(f.upstream.bytesWritten(), size);
}

TEST(CastMediaProxyServerTest, ListensOnlyBetweenListenAndClose) {
    CastMediaProxyServer proxy(std::make_shared<SystemSecureRandom>());
    LoopbackServer upstream;
    upstream.on("GET", kStream, Reply::text(mediaBytes(1000), 200, "audio/mpeg"));
    const QUrl remote(upstream.url(kStream));

    EXPECT_FALSE(proxy.isListening());
    // Before listen there is no address or port to build a local URL from, so registering throws
    // instead of returning a URL that leads nowhere.
    EXPECT_THROW(proxy.registerRemote(remote, {}), CastError);
    EXPECT_THROW(proxy.wrapInHlsPlaylist(remote, 10.0), CastError);
    // The local URLs carry the address listened on, and a wildcard or null address is not one a
    // receiver could connect to. Refusing it also keeps the proxy off the machine's other
    // networks.
    for (const QHostAddress& any :
         {QHostAddress(QHostAddress::Any), QHostAddress(QHostAddress::AnyIPv4), QHostAddress()}) {
        EXPECT_FALSE(proxy.listen(any));
        EXPECT_FALSE(proxy.isListening());
    }

    ASSERT_TRUE(proxy.listen(QHostAddress::LocalHost));
    const QUrl local = proxy.registerRemote(remote, {});
    EXPECT_EQ(request(local).status, 200);

    // A transfer under way when the session ends is cut.
    upstream.on("GET", kStream, Reply::hang());
    QTcpSocket pending;
    bool pendingClosed = false;
    QObject::connect(&pending, &QTcpSocket::connected, [&] {
        pending.write("GET " + local.path().toLatin1() + " HTTP/1.1\r\nHost: x\r\n\r\n");
    });
    QObject::connect(&pending, &QTcpSocket::disconnected, [&] { pendingClosed = true; });
    pending.connectToHost(local.host(), proxy.port());
    // Waits until the transfer is really under way; closing earlier would leave nothing to cut and
    // the checks below would pass without meaning.
    ASSERT_TRUE(processUntil([&] { return proxy.activeTransfers() == 1; }));

    proxy.close();

    EXPECT_FALSE(proxy.isListening());
    // Read without running the event loop in between: close() must have dropped its transfers by
    // the time it returns. The client's side learns of it later, hence the wait on the next line.
    EXPECT_EQ(proxy.activeTransfers(), 0);
    EXPECT_TRUE(processUntil([&] { return pendingClosed; }));
    QTcpSocket late;
    bool refused = false;
    QObject::connect(&late, &QTcpSocket::errorOccurred, [&](QAbstractSocket::SocketError error) {
        refused = error == QAbstractSocket::ConnectionRefusedError;
    });
    late.connectToHost(local.host(), static_cast<quint16>(local.port()));
    EXPECT_TRUE(processUntil([&] { return refused; }));
    EXPECT_THROW(proxy.registerRemote(remote, {}), CastError);

    // A new session starts with nothing registered.
    ASSERT_TRUE(proxy.listen(QHostAddress::LocalHost));
    // The old URL gets the new port so that the request reaches the proxy; the 404 then comes from
    // the forgotten token and not from a refused connection.
    QUrl old = local;
    old.setPort(proxy.port());
    EXPECT_EQ(request(old).status, 404);
}

TEST(CastMediaProxyServerTest, UrlsCarryTheAddressListenedOn) {
    LoopbackServer upstream;
    upstream.on("GET", "*", Reply::text("x", 200, "audio/aac"));
    struct Case {
        const char* name;
        QHostAddress address;
        QString host;
    };
    const Case cases[] = {
        {"loopback", QHostAddress(QStringLiteral("127.0.0.1")), QStringLiteral("127.0.0.1")},
        {"another loopback address", QHostAddress(QStringLiteral("127.0.0.2")),
         QStringLiteral("127.0.0.2")},
        {"IPv6 loopback", QHostAddress(QStringLiteral("::1")), QStringLiteral("::1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CastMediaProxyServer proxy(std::make_shared<SystemSecureRandom>());
        if (!proxy.listen(c.address)) {
            // IPv6 may be off on the machine.
            continue;
        }
        // The extension is put in lower case and the query is left out of the local URL, so
        // "/a/b.AAC?x=1" becomes "/<token>/media.aac".
        const QUrl media = proxy.registerRemote(QUrl(upstream.url("/a/b.AAC?x=1")), {});
        const QUrl playlist = proxy.wrapInHlsPlaylist(media, std::nullopt);
        for (const QUrl& url : {media, playlist}) {
            EXPECT_EQ(url.host(), c.host);
            EXPECT_EQ(url.port(), proxy.port());
            EXPECT_FALSE(url.hasQuery());
        }
        EXPECT_TRUE(media.path().endsWith(QStringLiteral("/media.aac")));
        const Answer answer = request(media);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body, "x");
    }
}

TEST(CastMediaProxyServerTest, OnlyWebAddressesAreRegistered) {
    CastMediaProxyServer proxy(std::make_shared<SystemSecureRandom>());
    ASSERT_TRUE(proxy.listen(QHostAddress::LocalHost));
    // The first two have a scheme the proxy does not fetch, which also keeps local files from
    // being served to the network. The third has no host and the last is empty.
    for (const char* remote : {"file:///etc/passwd", "ftp://example.org/a.mp3", "http://", ""}) {
        SCOPED_TRACE(remote);
        EXPECT_THROW(proxy.registerRemote(QUrl(QString::fromLatin1(remote)), {}), CastError);
    }
}

// Random bytes that repeat, as a broken generator would give.
class StuckRandom final : public SecureRandom {
public:
    // Gives as many bytes as asked for, all 0x5a, so a token of 16 bytes reads as "5a" sixteen
    // times.
    QByteArray bytes(int count) override { return QByteArray(count, '\x5a'); }
};

TEST(CastMediaProxyServerTest, TokensComeFromTheGeneratorAndNeverRepeat) {
    CastMediaProxyServer proxy(std::make_shared<StuckRandom>());
    ASSERT_TRUE(proxy.listen(QHostAddress::LocalHost));
    const QUrl first = proxy.registerRemote(QUrl(QStringLiteral("http://127.0.0.1:9/a.mp3")), {});
    EXPECT_EQ(first.path(),
              QString::fromLatin1("/" + QByteArray(16, '\x5a').toHex() + "/media.mp3"));
    // The second token equals the first, which is still in use. Registering must throw: replacing
    // the entry would make the first URL serve other media, and drawing again until the token
    // differs would never end with this generator.
    EXPECT_THROW(proxy.registerRemote(QUrl(QStringLiteral("http://127.0.0.1:9/b.mp3")), {}),
                 CastError);
}

TEST(CastMediaProxyServerTest, SilentClientIsDropped) {
    CastMediaProxyServer::Options options;
    options.requestTimeout = 200ms;
    ProxyFixture f(options);
    f.registerStream();

    // The head breaks off in the middle of the version and has no blank line, so the proxy keeps
    // waiting for the rest until requestTimeout. It then closes without any answer, not even an
    // error status.
    const Answer answer = exchange(QStringLiteral("127.0.0.1"), f.proxy.port(), "GET /x HT");

    EXPECT_FALSE(answer.answered);
    EXPECT_TRUE(answer.raw.isEmpty());
}

// A client that connects and keeps its connection: it sends `request` (if
// any) once connected and keeps what comes back.
struct HeldClient {
    // The request is captured by value because the connected signal comes after the constructor
    // has returned. The handlers hold `this`, so a client must stay where it was made, which is
    // why HeldClients keeps pointers.
    HeldClient(quint16 port, const QByteArray& request) {
        QObject::connect(&socket, &QTcpSocket::connected, [this, request] {
            connected = true;
            socket.write(request);
        });
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { raw += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, [this] { closed = true; });
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    }

    QTcpSocket socket;
    QByteArray raw;
    bool connected = false;
    bool closed = false;
};

using HeldClients = std::vector<std::unique_ptr<HeldClient>>;

// The member pointer picks the flag to test, such as &HeldClient::connected or
// &HeldClient::closed, and is applied to each client in turn.
bool allOf(const HeldClients& clients, bool HeldClient::*flag) {
    return std::all_of(clients.begin(), clients.end(),
                       [flag](const std::unique_ptr<HeldClient>& c) { return (*c).*flag; });
}

TEST(CastMediaProxyServerTest, ServesSixteenClientsAtOnceAndTheNextOnesWhenOneIsDone) {
    ProxyFixture f;
    const QUrl media = f.registerStream();
    // The later clients ask for the playlist, which needs no upstream, so whether they are
    // answered depends on getting a place and nothing else.
    const QUrl playlist = f.proxy.wrapInHlsPlaylist(media, 10.0);

    // Sixteen clients that connect and say nothing take every place.
    HeldClients silent;
    for (int i = 0; i < 16; ++i) {
        silent.push_back(std::make_unique<HeldClient>(f.proxy.port(), QByteArray()));
    }
    // The silent clients must be counted in before the next ones connect, or one of those could
    // take a place. The test also relies on the default requestTimeout outlasting it, since
    // dropping a silent client would free its place.
    ASSERT_TRUE(processUntil([&] { return f.proxy.activeConnections() == 16; }));

    // Four more get through to the system and ask for the playlist: they
    // wait, unanswered, while every place is taken.
    HeldClients waiting;
    for (int i = 0; i < 4; ++i) {
        waiting.push_back(std::make_unique<HeldClient>(
            f.proxy.port(), "GET " + playlist.path().toLatin1() + " HTTP/1.1\r\nHost: x\r\n\r\n"));
    }
    // Connected here means that the system has completed the connection and queued it; the proxy
    // has not taken it on yet, as the count of 16 below confirms.
    ASSERT_TRUE(processUntil([&] { return allOf(waiting, &HeldClient::connected); }));
    // Gives a wrong early answer the time to arrive; checking at once would pass even if the proxy
    // served more than sixteen.
    processFor(300ms);
    EXPECT_EQ(f.proxy.activeConnections(), 16);
    for (const auto& client : waiting) {
        EXPECT_TRUE(client->raw.isEmpty());
        EXPECT_FALSE(client->closed);
    }

    // One leaves: the waiting ones are served in turn, each taking the place
    // the previous one left.
    silent.front()->socket.abort();
    // One free place is enough for the four, because the proxy closes a connection after its
    // answer and so hands the place to the next in line.
    ASSERT_TRUE(processUntil([&] { return allOf(waiting, &HeldClient::closed); }));
    for (const auto& client : waiting) {
        const Answer answer = parse(client->raw);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body, CastMediaProxyServer::hlsPlaylist(media, 10.0));
    }
    EXPECT_TRUE(processUntil([&] { return f.proxy.activeConnections() == 15; }));
    // Starts at 1 because client 0 was ended by the test itself. The other fifteen must have kept
    // their places while the waiting ones were served.
    for (std::size_t i = 1; i < silent.size(); ++i) {
        EXPECT_FALSE(silent[i]->closed);
    }
}

// What the app's transformer does: the media through the proxy, wrapped in a
// playlist.
class WrapInPlaylist final : public CastMediaTransformer {
public:
    // Registers the media first, since the playlist needs its local URL, and hands the receiver
    // the playlist's URL. Loading an item this way leaves two registrations in the proxy.
    CastMedia transform(const CastMedia& media, CastMediaProxy& proxy) override {
        CastMedia out = media;
        out.url = proxy.wrapInHlsPlaylist(proxy.registerRemote(media.url, media.headers), 2.5);
        out.contentType = CastContentType::hls;
        return out;
    }
};

// A session's proxy serves the item loaded now and nothing else: a new load
// or a stop makes the earlier URLs unknown, however many items were played.
TEST(CastMediaProxyServerTest, ServesOnlyTheItemTheSessionLoadedNow) {
    test::TestCastReceiver receiver;
    ASSERT_TRUE(receiver.isListening())
        << "the test receiver could not start (is the openssl command installed?)";
    LoopbackServer upstream;
    upstream.on("GET", "*", Reply::text(mediaBytes(4096), 200, "audio/mpeg"));
    CastMediaProxyServer* proxy = nullptr;
    // The session owns the proxy it gets from this factory; the raw pointer kept aside is for
    // looking at it, and is valid only as long as the session keeps the proxy.
    ChromecastSession session(std::make_shared<WrapInPlaylist>(), [&proxy] {
        auto made = std::make_unique<CastMediaProxyServer>(std::make_shared<SystemSecureRandom>());
        proxy = made.get();
        return made;
    });
    test::await(session.open(QHostAddress(QHostAddress::LocalHost), receiver.port()));
    ASSERT_NE(proxy, nullptr);

    // Loads the stream and returns the proxy URLs the receiver fetched for
    // it: the playlist, then the media it names.
    auto load = [&](int stream) {
        // The receiver's list grows over the whole test, so the count before the load marks where
        // the URLs of this one begin.
        const qsizetype before = receiver.fetchedUrls().size();
        CastMedia media;
        media.url = QUrl(upstream.url(QStringLiteral("/api/stream/%1").arg(stream)));
        media.headers.set("Authorization", kToken);
        media.title = QStringLiteral("Titre %1").arg(stream);
        media.duration = 2500ms;
        test::await(session.load(media));
        // Waits for both fetches, the playlist and the media, since load may finish before the
        // receiver has asked for the second.
        EXPECT_TRUE(processUntil([&] { return receiver.fetchedUrls().size() >= before + 2; }));
        return receiver.fetchedUrls().mid(before);
    };
    // Asks for the URLs again as an outside client would, to see whether the proxy still knows
    // them: 200 while registered, 404 once forgotten.
    auto statuses = [](const QList<QUrl>& urls) {
        QList<int> found;
        for (const QUrl& url : urls) {
            found.append(request(url).status);
        }
        return found;
    };

    const QList<QUrl> first = load(1);
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(first[0].port(), proxy->port());
    EXPECT_EQ(statuses(first), (QList<int>{200, 200}));

    const QList<QUrl> second = load(2);
    // The first item's URLs stop working as soon as the second load is done, though nothing had
    // stopped it explicitly.
    EXPECT_EQ(statuses(first), (QList<int>{404, 404}));
    EXPECT_EQ(statuses(second), (QList<int>{200, 200}));

    for (int stream = 3; stream <= 8; ++stream) {
        load(stream);
    }
    const QList<QUrl> last = load(9);
    // Nine loads with two registrations each would have left 18; the 2 that remain are the
    // playlist and the media of the last one.
    EXPECT_EQ(proxy->registrations(), 2);
    EXPECT_EQ(statuses(second), (QList<int>{404, 404}));

    test::await(session.stop());
    // The 404 also shows that the proxy still answers after a stop: had it closed, there would be
    // no status line and the value would be 0.
    EXPECT_EQ(statuses(last), (QList<int>{404, 404}));
    EXPECT_EQ(proxy->registrations(), 0);
    EXPECT_TRUE(proxy->isListening()) << "the session stays open";
}

}  // namespace
}  // namespace vorelune
