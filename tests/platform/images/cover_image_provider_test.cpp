/*
 * Tests cover images at three depths: the text form of a request inside an image source, the
 * decoding of bytes into a boxed picture, and whole loads by QML Image items through the provider.
 * The first two call plain functions and look at the result. The loads run against a local server,
 * a cache and a memory cache that one fixture wires to a QML engine. They finish only while the
 * event loop runs, so those tests create an item, pump events until it settles, then read its
 * status, the server's request record and the memory totals.
 */
#include "platform/cover_image_provider.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include "core/images/cover_image_id.h"
#include "cover_images_fixture.h"
#include "platform/image_memory_cache.h"
#include "support/async.h"

namespace vorelune {
namespace {

using test::blankPng;
using test::encodedImage;
using test::imageReply;
using test::Reply;

const QString kCover = QStringLiteral("/api/vorelune/apps/v2/covers/a.png");

TEST(CoverImageIdTest, AnAddressRoundTripsThroughTheImageSource) {
    // The space, the encoded slash, the query, the accented letter and the fragment would each be
    // at risk if the address were pasted raw into an image URL. %2F has to come back still
    // encoded, since a plain slash would name another path.
    const QUrl address(QStringLiteral("https://h.example:8443/api/x/covers/a b%2F.png?s=1&t=é#f"),
                       QUrl::TolerantMode);
    const QString source = coverImageSource({address, 12.5, 3});
    ASSERT_TRUE(source.startsWith(QLatin1String("image://cover/")));
    // The engine strips the scheme and provider name before asking a provider for an image, so
    // parsing starts from the rest.
    const auto request = coverImageRequest(source.mid(QStringLiteral("image://cover/").size()));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->address, address);
    EXPECT_EQ(request->radius, 12.5);
    EXPECT_EQ(request->generation, 3);

    // Each id breaks differently: nothing at all, a missing third part, a first part that is no
    // number, a negative second part, and a last part of '!!'.
    for (const char* bad : {"", "1/2", "x/0/aGk", "0/-1/aGk", "0/0/!!"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(coverImageRequest(QString::fromLatin1(bad)));
    }
}

TEST(DecodeCoverTest, CoversTheBoxCentredAndRoundsTheCorners) {
    struct Case {
        const char* name;
        QSize source;
        const char* format;
        QSize box;
        double radius;
        QSize expected;
    };
    // Covering takes the larger of the two scale factors. For 400 x 200 in a 100 x 100 box that is
    // 0.5, giving 200 x 100, of which 50 columns are cut from each side.
    const Case cases[] = {
        {"large square to a row", {1000, 1000}, "JPG", {56, 56}, 0, {56, 56}},
        {"large square to the player", {1000, 1000}, "PNG", {380, 380}, 0, {380, 380}},
        {"wide image is cropped", {400, 200}, "PNG", {100, 100}, 0, {100, 100}},
        {"small image is enlarged", {20, 20}, "PNG", {56, 56}, 8, {56, 56}},
        {"no box keeps the size", {300, 200}, "PNG", {}, 0, {300, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = decodeCover(encodedImage(c.source, c.format), c.box, c.radius);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), c.expected);
        // The row is picked by its name, so renaming it without "cropped" silently drops these
        // checks. With a centred cut, x = 10 comes from source column (50 + 10) * 2 = 120 and x =
        // 90 from 280, on either side of the middle at 200.
        if (QString::fromLatin1(c.name).contains(QLatin1String("cropped"))) {
            // Centred: both halves of the wide image still show.
            EXPECT_GT(QColor(image.pixel(10, 50)).red(), 200);
            EXPECT_GT(QColor(image.pixel(90, 50)).blue(), 200);
        }
        // At radius 8 the corner pixel lies wholly outside the arc: even its nearest point, (1,
        // 1), is about 9.9 from the arc's centre at (8, 8). Its alpha is therefore exactly 0, with
        // no blended edge.
        const int cornerAlpha = qAlpha(image.pixel(0, 0));
        EXPECT_EQ(cornerAlpha, c.radius > 0 ? 0 : 255);
        EXPECT_EQ(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 255);
    }
    EXPECT_TRUE(decodeCover("not an image", {56, 56}, 8).isNull());
}

// A cover so elongated that covering the box would keep a sliver of it (and,
// for a strip, take gigabytes) is fitted inside the box instead, centred on a
// transparent ground; a picture too large to decode is refused before it is.
TEST(DecodeCoverTest, ExtremeShapesAreFittedAndHugePicturesRefused) {
    struct Case {
        const char* name;
        QByteArray bytes;
        QSize box;
        QSize expected;  // null: refused
        QPoint opaque;   // inside the picture
        QPoint clear;    // outside it (fitted covers only)
    };
    // Covering 300 x 300 with the 1 x 20000 strip would need 300 x 6,000,000 pixels, about 7.2 GB.
    // Fitting scales by 300 / 20000 = 0.015, and the width is held at one pixel, at x = (300 - 1)
    // / 2 = 149. In the 300 x 100 box the single row lands at y = 49 the same way. The blank
    // picture is itself transparent, so its clear point lies inside it.
    const Case cases[] = {
        {"a tall strip", encodedImage({1, 20000}), {300, 300}, {300, 300}, {149, 150}, {10, 150}},
        {"a wide strip", encodedImage({20000, 1}), {300, 300}, {300, 300}, {150, 149}, {150, 10}},
        {"a wide strip in a wide box",
         encodedImage({20000, 2}),
         {300, 100},
         {300, 100},
         {150, 49},
         {150, 10}},
        {"four times as wide is still cropped",
         encodedImage({400, 100}),
         {100, 100},
         {100, 100},
         {10, 10},
         {-1, -1}},
        {"a small blank picture decodes",
         blankPng({64, 64}),
         {56, 56},
         {56, 56},
         {-1, -1},
         {28, 28}},
        // 6000 x 6000 x 4 bytes: 144 MB decoded, above what a cover may take.
        {"too many pixels", blankPng({6000, 6000}), {56, 56}, {}, {-1, -1}, {-1, -1}},
        {"too many pixels without a box", blankPng({6000, 6000}), {}, {}, {-1, -1}, {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = decodeCover(c.bytes, c.box, 0);
        // A default QSize is -1 x -1 and so not valid, which marks the refused rows; they have no
        // pixels to read below.
        if (!c.expected.isValid()) {
            EXPECT_TRUE(image.isNull());
            continue;
        }
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), c.expected);
        // A negative x means the row has no such point to check.
        if (c.opaque.x() >= 0) {
            EXPECT_EQ(qAlpha(image.pixel(c.opaque)), 255);
        }
        if (c.clear.x() >= 0) {
            EXPECT_EQ(qAlpha(image.pixel(c.clear)), 0);
        }
    }
}

// Covers loaded by an Image item through the provider, as the views load them.
class CoverImageProviderTest : public ::testing::Test {
protected:
    // The token and the memory cache are in place before the provider is installed, so the first
    // load already uses both.
    void SetUp() override {
        engine = std::make_unique<QQmlEngine>();
        fixture.setToken(QStringLiteral("tok-7"));
        memory.setLimits(800, 256ll << 20);
        fixture.cache->setMemoryCache(&memory);
        CoverImageProvider::install(*engine, fixture.cache.get(), fixture.rule());
    }
    void TearDown() override {
        // The engine's image reader stops before the cache goes.
        engine.reset();
    }

    // Returns while the picture is usually still loading; the caller owns the item and must pump
    // events until it settles. Size and source are initial properties, so the load starts once
    // with both known, where setting the size afterwards would cause a second load. A failed
    // creation is only recorded here, as ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<QQuickItem> load(const QString& address, int side = 56) {
        QQmlComponent component(engine.get());
        component.setData(R"(
            import QtQuick
            Image { asynchronous: true; fillMode: Image.PreserveAspectCrop })",
                          QUrl());
        std::unique_ptr<QQuickItem> image(
            qobject_cast<QQuickItem*>(component.createWithInitialProperties(
                {{QStringLiteral("sourceSize"), QSize(side, side)},
                 {QStringLiteral("source"), coverImageSource({QUrl(address), 8, 0})}})));
        EXPECT_TRUE(image) << component.errorString().toStdString();
        return image;
    }

    // Read by property name because Image's C++ class is not public Qt API. The values are Null 0,
    // Ready 1, Loading 2 and Error 3.
    static int status(const std::unique_ptr<QQuickItem>& image) {
        return image->property("status").toInt();
    }
    static bool settled(const std::unique_ptr<QQuickItem>& image) {
        return status(image) == 1 || status(image) == 3;  // Ready or Error
    }

    test::CoverCacheFixture fixture;
    ImageMemoryCache memory;
    // Members are destroyed in reverse order, so being last the engine goes before the caches even
    // without the reset in TearDown.
    std::unique_ptr<QQmlEngine> engine;
};

TEST_F(CoverImageProviderTest, ShowsTheCoverAtTheRequestedSizeAndKeepsItInMemory) {
    fixture.server.on("GET", kCover, imageReply(QSize(600, 600)));
    auto image = load(fixture.server.url(kCover));
    ASSERT_TRUE(test::processUntil([&] { return settled(image); }));
    EXPECT_EQ(status(image), 1);
    EXPECT_EQ(image->implicitWidth(), 56);
    EXPECT_EQ(fixture.server.lastRequest()->header("Authorization"), "Bearer tok-7");
    // Polled separately, so the test does not depend on the entry being stored before the item
    // turns Ready. Its 56 * 56 * 4 = 12,544 bytes are those of the scaled picture; the full 600 x
    // 600 would take 1,440,000.
    ASSERT_TRUE(test::processUntil([&] { return memory.size() == 1; }));
    EXPECT_EQ(memory.bytes(), 56 * 56 * 4);

    // Another view at another size decodes again from disk, without a request.
    auto larger = load(fixture.server.url(kCover), 200);
    ASSERT_TRUE(test::processUntil([&] { return settled(larger); }));
    EXPECT_EQ(status(larger), 1);
    EXPECT_EQ(larger->implicitWidth(), 200);
    EXPECT_EQ(fixture.server.requestCount(), 1);
}

TEST_F(CoverImageProviderTest, ExtremeAndHugeCoversStayWithinWhatAViewNeeds) {
    const QString strip = QStringLiteral("/api/vorelune/apps/v2/covers/strip.png");
    const QString huge = QStringLiteral("/api/vorelune/apps/v2/covers/huge.png");
    fixture.server.on("GET", strip, Reply::text(encodedImage(QSize(1, 20000)), 200, "image/png"));
    fixture.server.on("GET", huge, Reply::text(blankPng(QSize(6000, 6000)), 200, "image/png"));

    auto fitted = load(fixture.server.url(strip), 300);
    ASSERT_TRUE(test::processUntil([&] { return settled(fitted); }));
    EXPECT_EQ(status(fitted), 1);
    EXPECT_EQ(fitted->implicitWidth(), 300);
    EXPECT_EQ(fitted->implicitHeight(), 300);
    // What is kept in memory is the box, not a 300 x 6,000,000 scaling.
    ASSERT_TRUE(test::processUntil([&] { return memory.size() == 1; }));
    EXPECT_EQ(memory.bytes(), 300 * 300 * 4);

    auto refused = load(fixture.server.url(huge));
    ASSERT_TRUE(test::processUntil([&] { return settled(refused); }));
    EXPECT_EQ(status(refused), 3);
    // The one entry is still the strip's: a refused picture adds nothing.
    EXPECT_EQ(memory.size(), 1);
}

TEST_F(CoverImageProviderTest, AFailedCoverEndsInErrorWithoutCrashing) {
    fixture.server.on("GET", kCover, Reply::text("missing", 404));
    // A PNG signature takes 8 bytes and the header chunk 25, so a 40-byte cut keeps both and ends
    // inside the start of the next chunk.
    const QString broken = QStringLiteral("/api/vorelune/apps/v2/covers/broken.png");
    // Looks like a PNG to the format check, but does not decode.
    fixture.server.on("GET", broken,
                      Reply::text(encodedImage(QSize(64, 64)).left(40), 200, "image/png"));
    for (const QString& path : {kCover, broken}) {
        SCOPED_TRACE(path.toStdString());
        auto image = load(fixture.server.url(path));
        ASSERT_TRUE(test::processUntil([&] { return settled(image); }));
        EXPECT_EQ(status(image), 3);
    }
    // Built by hand because load() makes its source with coverImageSource, which would not yield
    // an id like this one.
    auto malformed = std::unique_ptr<QQuickItem>();
    QQmlComponent component(engine.get());
    component.setData("import QtQuick\nImage { asynchronous: true; source: 'image://cover/zz' }",
                      QUrl());
    malformed.reset(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_TRUE(malformed);
    ASSERT_TRUE(test::processUntil([&] { return settled(malformed); }));
    EXPECT_EQ(status(malformed), 3);
}

// A page left while its covers load: the views go at once, some covers from
// disk, the others still on a slow network. Nothing may answer into what went,
// and the covers show again on the next visit.
TEST_F(CoverImageProviderTest, APageLeftWhileItsCoversLoadLeavesNothingBehind) {
    // Even covers answer at once and odd ones after 300 ms; only the even ones are fetched
    // beforehand.
    const int kCovers = 24;
    auto path = [](int i) { return QStringLiteral("/api/vorelune/apps/v2/covers/%1.png").arg(i); };
    for (int i = 0; i < kCovers; ++i) {
        fixture.server.on("GET", path(i),
                          imageReply().delayHeaders(std::chrono::milliseconds(i % 2 ? 300 : 0)));
    }
    // Half of them are on disk already.
    for (int i = 0; i < kCovers; i += 2) {
        test::await(fixture.cache->fetch(QUrl(fixture.server.url(path(i))), fixture.rule()));
    }
    for (int visit = 0; visit < 4; ++visit) {
        std::vector<std::unique_ptr<QQuickItem>> page;
        for (int i = 0; i < kCovers; ++i) {
            // Each visit asks for a new size, 40 to 43, so a picture kept in memory by an earlier
            // visit does not stand in for decoding.
            page.push_back(load(fixture.server.url(path(i)), 40 + visit));
        }
        // Waits of 0, 5, 10 and 15 ms drop the page at different stages, all well short of the 300
        // ms the slow covers need.
        test::processFor(std::chrono::milliseconds(visit * 5));
        page.clear();
    }
    // Longer than the 300 ms delay, so late replies arrive while the engine and cache still exist
    // but their views do not.
    test::processFor(std::chrono::milliseconds(500));

    // An odd cover, whose earlier views were all dropped, must still load normally.
    auto again = load(fixture.server.url(path(1)));
    ASSERT_TRUE(test::processUntil([&] { return settled(again); }));
    EXPECT_EQ(status(again), 1);
}

}  // namespace
}  // namespace vorelune
