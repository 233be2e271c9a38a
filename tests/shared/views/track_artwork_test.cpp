/*
 * Checks cover artwork twice: first as plain functions that pick the address and the decoded size,
 * then as a live QML item in a window. In the view tests a request goes from the item through the
 * image provider and the disk cache to a loopback server, with the bearer taken from the settings.
 * The container and the provider share one settings object and one cache, so a token stored by a
 * test reaches both. A test calls show() first and then runs the event loop until the image is
 * ready or has failed, since loading is asynchronous.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QQmlComponent>
#include <QTemporaryDir>

#include "core/audio/player.h"
#include "core/di/container.h"
#include "core/images/cover_image_cache.h"
#include "core/session/bearer_rule.h"
#include "core/settings/auth_token_provider.h"
#include "core/settings/settings_repository_provider.h"
#include "platform/cover_image_provider.h"
#include "platform/cover_network_cache.h"
#include "qml_view_helpers.h"
#include "shared/views/track_artwork_context.h"
#include "shared/views/track_artwork_source.h"
#include "support/async.h"
#include "support/fake_preferences_store.h"
#include "support/loopback_server.h"

namespace vorelune {
namespace {

using test::findItem;
using test::Reply;

// The path that the address rule builds for the cover file "file.png", so a request here proves
// that the file name was used. The next one is a relative cover URL, requested as it stands below
// the server's base.
const QString kFilePath = QStringLiteral("/api/vorelune/apps/v2/covers/file.png");
const QString kUrlPath = QStringLiteral("/covers/by-url.png");

// The image tests wait for a ready status, which needs bytes that really decode, so a small
// picture is encoded in memory.
QByteArray png() {
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(TrackArtworkSourceTest, TheCoverFileWinsAndNothingMeansNoAddress) {
    const QString base = QStringLiteral("https://music.example");
    struct Case {
        const char* file;
        const char* url;
        const char* expected;
    };
    // A relative URL gets the base in front, while an absolute one is kept whole. With neither a
    // file nor a URL the result is empty rather than the bare base.
    const Case cases[] = {
        {"a.png", "/covers/b.png", "https://music.example/api/vorelune/apps/v2/covers/a.png"},
        {"", "/covers/b.png", "https://music.example/covers/b.png"},
        {"", "https://cdn.example/c.png", "https://cdn.example/c.png"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(TrackArtworkSource::coverAddress(base, QString::fromUtf8(c.file),
                                                   QString::fromUtf8(c.url)),
                  QString::fromUtf8(c.expected));
    }
}

TEST(TrackArtworkSourceTest, DecodedSideFollowsTheSideAndPixelRatio) {
    struct Case {
        double side;
        double ratio;
        int expected;
    };
    // Small sides are decoded as they are, larger ones go up to a shared step: 56 at ratio 2 needs
    // 112 and gives 128, 143.5 gives 160, and both 200 and 220 give 224. A ratio of 0 counts as 1,
    // so 56 stays 56 instead of becoming 0.
    const Case cases[] = {{44, 1, 44},   {56, 1, 56},     {56, 2, 128}, {200, 1, 224},
                          {220, 1, 224}, {143.5, 1, 160}, {0, 1, 0},    {56, 0, 56}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        EXPECT_EQ(TrackArtworkSource::imageSideFor(c.side, c.ratio), c.expected);
    }
}

// TrackArtwork in a window, bound to a container over a loopback server.
class TrackArtworkViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The store is filled before the repository is built on it, so the repository finds the
        // server address and the first token from the start.
        store.seed(QStringLiteral("server_url"), server.baseUrl());
        store.seed(QStringLiteral("auth_token"), QStringLiteral("old"));
        settings = std::make_shared<SettingsRepository>(store, clock);
        cache = std::make_unique<NetworkCoverImageCache>(folder.path());
        // The fixture keeps ownership of the cache. The empty deleter lets the container hold a
        // shared pointer to it without deleting it a second time.
        container = std::make_unique<di::Container>(std::vector<di::Override>{
            di::overrideWithValue(settingsRepositoryProvider, settings),
            di::overrideWithValue(
                coverImageCacheProvider,
                std::shared_ptr<CoverImageCache>(cache.get(), [](CoverImageCache*) {}))});
        engine = std::make_unique<QQmlEngine>();
        test::prepareEngine(*engine);
        CoverImageProvider::install(*engine, cache.get(), sessionHeadersRule(settings));
        window.resize(300, 300);
        window.show();
    }
    // The view goes before the engine that made it, and the engine goes while the cache and the
    // container are still alive.
    void TearDown() override {
        test::releaseView(view, window);
        engine.reset();
    }

    // With bound false the engine is left without a container, the state of a view used before any
    // binding. A failed assertion here leaves this helper but not the calling test.
    void show(const QString& coverFile, const QString& coverUrl, bool bound = true) {
        if (bound) {
            TrackArtworkContext::bind(*engine, *container);
        }
        QQmlComponent component(engine.get());
        component.setData("import Vorelune\nTrackArtwork { side: 56; radius: 8 }",
                          QUrl(QStringLiteral("qrc:/test/View.qml")));
        // Passing the parent as an initial property puts the item in the window from its creation.
        // The cast gives null when the component fails to build, and the assertion then prints the
        // QML error.
        view.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{QStringLiteral("coverFile"), coverFile},
             {QStringLiteral("coverUrl"), coverUrl},
             {QStringLiteral("parent"), QVariant::fromValue(window.contentItem())}})));
        ASSERT_TRUE(view) << component.errorString().toStdString();
    }

    QQuickItem* placeholder() const {
        return findItem(view.get(), QStringLiteral("artworkPlaceholder"));
    }
    QQuickItem* image() const { return findItem(view.get(), QStringLiteral("artworkImage")); }
    // 1 is Image.Ready and 3, below, is Image.Error in Qt Quick. Both helpers need a view that
    // show() has created.
    bool imageShown() const { return image()->property("status").toInt() == 1; }
    bool imageFailed() const { return image()->property("status").toInt() == 3; }

    // Members are destroyed from the bottom up, so keep users below what they use: the view before
    // its window, the container before the cache, the cache before its folder.
    test::LoopbackServer server;
    test::FakePreferencesStore store;
    VirtualClock clock;
    std::shared_ptr<SettingsRepository> settings;
    QTemporaryDir folder;
    std::unique_ptr<NetworkCoverImageCache> cache;
    std::unique_ptr<di::Container> container;
    std::unique_ptr<QQmlEngine> engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> view;
};

TEST_F(TrackArtworkViewTest, WithoutACoverOrABindingOnlyThePlaceholderShows) {
    // The unbound round gets a usable URL and the bound round gets none, so each lacks one of the
    // two things a request needs.
    for (const bool bound : {false, true}) {
        SCOPED_TRACE(bound);
        show(QString(), bound ? QString() : kUrlPath, bound);
        // Grabbing the window forces a frame, so sizes and visibility are settled before they are
        // read.
        window.grabWindow();
        ASSERT_TRUE(placeholder() && image());
        EXPECT_TRUE(placeholder()->isVisible());
        EXPECT_FALSE(image()->isVisible());
        EXPECT_EQ(image()->property("source").toUrl(), QUrl());
        EXPECT_EQ(view->width(), 56);
        QQuickItem* note = placeholder()->childItems().value(0);
        ASSERT_TRUE(note);
        EXPECT_EQ(note->property("name").toString(), QStringLiteral("music_note"));
        EXPECT_EQ(note->width(), 28);
        EXPECT_NEAR(note->opacity(), 0.28, 1e-6);
        test::releaseView(view, window);
    }
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(TrackArtworkViewTest, ShowsTheCoverFileOnceLoadedWithTheBearer) {
    // The 150 ms delay keeps the loading state open long enough to see the placeholder.
    server.on("GET", kFilePath,
              Reply::text(png(), 200, "image/png").delayHeaders(std::chrono::milliseconds(150)));
    show(QStringLiteral("file.png"), kUrlPath);
    // While it loads, the placeholder.
    EXPECT_TRUE(placeholder()->isVisible());
    ASSERT_TRUE(test::processUntil([&] { return imageShown(); }));
    EXPECT_FALSE(placeholder()->isVisible());
    EXPECT_TRUE(image()->isVisible());
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.lastRequest()->path, kFilePath);
    EXPECT_EQ(server.lastRequest()->header("Authorization"), "Bearer old");
}

TEST_F(TrackArtworkViewTest, AFailedCoverIsAskedAgainWithARenewedToken) {
    // The answer depends on the token alone: the old one gets a 401, the new one gets the picture.
    server.onRequest("GET", kUrlPath, [](const test::RecordedRequest& request) {
        return request.header("Authorization") == "Bearer new"
                   ? Reply::text(png(), 200, "image/png")
                   : Reply::text("expired", 401);
    });
    show(QString(), kUrlPath);
    ASSERT_TRUE(test::processUntil([&] { return imageFailed(); }));
    EXPECT_TRUE(placeholder()->isVisible());

    // The new token must be stored before the provider is invalidated, or the retry would read the
    // old one again. The failed request and the retry make the two counted below.
    test::await(settings->setAuthSession(settings->serverOrigin(), QStringLiteral("new"), 3600));
    container->invalidate(authTokenProvider);
    ASSERT_TRUE(test::processUntil([&] { return imageShown(); }));
    EXPECT_FALSE(placeholder()->isVisible());
    EXPECT_EQ(server.requestCount(), 2);

    // A cover on disk is not asked for again when the token changes once more.
    test::await(settings->setAuthSession(settings->serverOrigin(), QStringLiteral("newer"), 3600));
    container->invalidate(authTokenProvider);
    // Gives a reload the chance to start. The server would refuse "newer" with a 401, so a
    // needless request would show in the count.
    QCoreApplication::processEvents();
    EXPECT_TRUE(imageShown());
    EXPECT_EQ(server.requestCount(), 2);
}

}  // namespace
}  // namespace vorelune
