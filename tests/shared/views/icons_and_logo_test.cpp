/*
 * Checks the icon table and the provider that recolours bundled images. The icon tests ask for
 * parts by name and look at each part's path data and its stroke and fill flags. The image test
 * compares a tinted logo with its source at sampled pixels, then goes through requestImage, whose
 * id joins an image name and a hex colour with a slash, to check sizes, the cache limit and
 * refused ids.
 */
#include <gtest/gtest.h>

#include "shared/views/icon_library.h"
#include "shared/views/tinted_image_provider.h"

namespace vorelune {
namespace {

TEST(IconLibraryTest, NavigationIconsHaveBothFormsAndEveryIconHasParts) {
    IconLibrary icons;
    for (const char* name : {"home", "search", "play_circle", "equalizer", "person", "heart"}) {
        EXPECT_TRUE(icons.hasFilledForm(QString::fromLatin1(name))) << name;
        // The flag picks the filled form. If both calls gave equal parts, hasFilledForm would
        // promise a form that is not there.
        EXPECT_NE(icons.parts(QString::fromLatin1(name), true),
                  icons.parts(QString::fromLatin1(name), false))
            << name;
    }
    for (const QString& name : IconLibrary::names()) {
        const QVariantList parts = icons.parts(name, false);
        ASSERT_FALSE(parts.isEmpty()) << name.toStdString();
        for (const auto& part : parts) {
            const QVariantMap map = part.toMap();
            // SVG path data has to begin with a move command, and a part with neither stroke nor
            // fill would draw nothing.
            EXPECT_TRUE(map.value(QStringLiteral("d")).toString().startsWith(QLatin1Char('M')));
            EXPECT_TRUE(map.value(QStringLiteral("stroke")).toBool() ||
                        map.value(QStringLiteral("fill")).toBool());
        }
        // No filled form: the outlined one serves.
        if (!icons.hasFilledForm(name)) {
            EXPECT_EQ(icons.parts(name, true), parts);
        }
    }
    // An unknown name gives an empty list, not an error.
    EXPECT_TRUE(icons.parts(QStringLiteral("nope")).isEmpty());
    EXPECT_TRUE(icons.has(QStringLiteral("construction")));
    EXPECT_TRUE(icons.has(QStringLiteral("error")));
}

TEST(IconLibraryTest, TheCatalogueAndLibraryIconsExist) {
    IconLibrary icons;
    for (const char* name :
         {"music_off", "album", "album_outline", "cloud_off", "auto_awesome", "travel_explore",
          "group", "remove_circle_outline", "add", "edit", "delete", "library_music",
          "playlist_add", "queue_music", "info_outline", "check_box", "check_box_outline_blank"}) {
        EXPECT_TRUE(icons.has(QString::fromLatin1(name))) << name;
    }
}

TEST(TintedImageProviderTest, LogoKeepsItsShapeInTheGivenColour) {
    const QImage original(TintedImageProvider::resourcePath(QStringLiteral("logo")));
    ASSERT_FALSE(original.isNull());
    const QColor violet(0xA7, 0x8B, 0xFA);
    const QImage tinted = TintedImageProvider::tinted(QStringLiteral("logo"), violet);
    ASSERT_EQ(tinted.size(), original.size());
    int opaque = 0;
    // Sampling every seventh pixel both ways is enough to follow the shape: a 70 by 70 area gives
    // 10 by 10 samples.
    for (int y = 0; y < tinted.height(); y += 7) {
        for (int x = 0; x < tinted.width(); x += 7) {
            const QColor want = original.pixelColor(x, y);
            const QColor got = tinted.pixelColor(x, y);
            ASSERT_NEAR(got.alpha(), want.alpha(), 1) << x << "," << y;
            // Colour is compared only where the result is fully opaque; edge pixels are held to
            // their alpha alone.
            if (got.alpha() == 255) {
                ++opaque;
                ASSERT_EQ(got.rgb(), violet.rgb()) << x << "," << y;
            }
        }
    }
    EXPECT_GT(opaque, 100);  // the logo is there, not an empty image

    TintedImageProvider provider;
    QSize size;
    const QImage small = provider.requestImage(QStringLiteral("logo/A78BFA"), &size, QSize(42, 42));
    // The size reported back is that of the source image, while the returned image has the
    // requested size.
    EXPECT_EQ(size, original.size());
    EXPECT_EQ(small.size(), QSize(42, 42));
    // A view asking for a huge logo gets one no larger than a screen shows.
    const QImage huge =
        provider.requestImage(QStringLiteral("logo/A78BFA"), &size, QSize(100000, 100000));
    EXPECT_EQ(huge.size(), QSize(TintedImageProvider::kMaxSide, TintedImageProvider::kMaxSide));
    // A theme that keeps changing colour does not pile up tinted copies.
    for (int i = 0; i < 100; ++i) {
        // The red value runs from 0 to 99, so a hundred different colours are asked for, and the
        // limit of 16 copies is checked after each one.
        TintedImageProvider::tinted(QStringLiteral("logo"), QColor(i, 0x8B, 0xFA));
        ASSERT_LE(TintedImageProvider::cachedCount(), 16);
    }
    // Only bundled images are served.
    EXPECT_TRUE(
        provider.requestImage(QStringLiteral("../../etc/passwd/FFFFFF"), &size, {}).isNull());
    // A known image with a colour that cannot be parsed gives a null image too, rather than an
    // untinted logo.
    EXPECT_TRUE(provider.requestImage(QStringLiteral("logo/notacolour"), &size, {}).isNull());
}

}  // namespace
}  // namespace vorelune
