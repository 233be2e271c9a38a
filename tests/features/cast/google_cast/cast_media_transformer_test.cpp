#include <gtest/gtest.h>

#include <QUrl>

#include "features/cast/providers/google_cast_provider.h"
#include "support/fake_cast_service.h"

namespace vorelune::test {
namespace {

using Ms = std::chrono::milliseconds;

const QUrl kServer(QStringLiteral("https://musique.example:8443/"));
const QUrl kStream(QStringLiteral("https://musique.example:8443/api/vorelune/apps/v2/stream/t1"));
const HttpHeaders kBearer{{"Authorization", "Bearer jeton"}};

// Whatever comes in, the receiver gets an HLS URL of the local proxy, and the
// proxy fetches the remote URL with our headers.
TEST(CastMediaTransformerTest, EveryMediaReachesTheReceiverAsALocalHlsPlaylist) {
    struct Case {
        const char* name;
        CastContentType type;
        std::optional<Ms> duration;
        bool wrapped;
        std::optional<double> seconds;
    };
    const QList<Case> cases = {
        {"plain file with a duration", CastContentType::mp4, Ms(183500), true, 183.5},
        {"plain file without a duration", CastContentType::mp4, std::nullopt, true, std::nullopt},
        {"HLS as it is", CastContentType::hls, Ms(1000), false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCastMediaProxy proxy;
        VoreluneCastMediaTransformer transformer([] { return kServer; });
        CastMedia media;
        media.url = kStream;
        media.contentType = c.type;
        media.headers = kBearer;
        media.title = QStringLiteral("Un");
        media.duration = c.duration;
        const CastMedia out = transformer.transform(media, proxy);

        ASSERT_EQ(proxy.registrations.size(), 1);
        EXPECT_EQ(proxy.registrations[0].remote, kStream);
        EXPECT_EQ(proxy.registrations[0].headers, kBearer);
        EXPECT_EQ(out.contentType, CastContentType::hls);
        EXPECT_EQ(out.title, media.title);
        if (c.wrapped) {
            ASSERT_EQ(proxy.wraps.size(), 1);
            EXPECT_EQ(proxy.wraps[0].url, QUrl(QStringLiteral("http://127.0.0.1:9/media/1")));
            EXPECT_EQ(proxy.wraps[0].durationSeconds, c.seconds);
            EXPECT_EQ(out.url, QUrl(QStringLiteral("http://127.0.0.1:9/playlist/1.m3u8")));
        } else {
            EXPECT_TRUE(proxy.wraps.isEmpty());
            EXPECT_EQ(out.url, QUrl(QStringLiteral("http://127.0.0.1:9/media/1")));
        }
    }
}

// The proxy would send the bearer wherever the URL points: it only gets it
// for our own server.
TEST(CastMediaTransformerTest, HeadersGoOnlyToTheConfiguredServer) {
    FakeCastMediaProxy proxy;
    VoreluneCastMediaTransformer transformer([] { return kServer; });
    for (const QString& url : {QStringLiteral("https://ailleurs.example/stream/t1"),
                               QStringLiteral("http://musique.example:8443/stream/t1"),
                               QStringLiteral("https://musique.example/stream/t1")}) {
        SCOPED_TRACE(url.toStdString());
        CastMedia media;
        media.url = QUrl(url);
        media.headers = kBearer;
        transformer.transform(media, proxy);
        EXPECT_TRUE(proxy.registrations.last().headers.isEmpty());
    }
}

}  // namespace
}  // namespace vorelune::test
