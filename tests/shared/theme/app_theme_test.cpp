/*
 * Checks how a palette becomes a colour scheme and then a full theme, for dark, amoled and light.
 * Colours are compared as exact ARGB values, and opacities within one 8-bit step. The dark theme
 * draws on the palette, whereas the light theme takes no palette. Text styles are checked through
 * the helper that derives them from a single text colour.
 */
#include "shared/theme/app_theme.h"

#include <gtest/gtest.h>

#include <QColor>

#include "shared/theme/color_scheme.h"

namespace vorelune {
namespace {

// QColor::fromRgba keeps the alpha byte; the QColor constructor taking the same number would drop
// it and make the colour opaque.
QColor argb(quint32 value) {
    return QColor::fromRgba(value);
}

// Alpha may be stored in 8 bits, so a fraction can shift slightly: 0.38 becomes 97/255, about
// 0.3804.
constexpr double kAlphaStep = 1.0 / 255;

TEST(AppThemeTest, TextOnTheAccentIsWhicheverContrastsMore) {
    // The contrast ratio is (lighter + 0.05) / (darker + 0.05) on relative luminance. Pure red has
    // L = 0.2126, so black gives 5.25 and white 4.0, and black wins. Grey 0x75 has L of about
    // 0.178 and still takes white; 0x76, at about 0.181, takes black.
    const struct {
        quint32 accent;
        Qt::GlobalColor on;
    } cases[] = {
        {0xFFA78BFA, Qt::black},  // the built-in accent
        {0xFF152033, Qt::white},
        {0xFF67D7F0, Qt::black},
        {0xFF0000FF, Qt::white},
        {0xFFFF0000, Qt::black},
        {0xFFFFFFFF, Qt::black},
        {0xFF000000, Qt::white},
        // Either side of the point where both contrasts are equal (L = 0.179).
        {0xFF757575, Qt::white},
        {0xFF767676, Qt::black},
        // Alpha plays no part.
        {0x00A78BFA, Qt::black},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::number(c.accent, 16).toStdString());
        EXPECT_EQ(VoreluneColors::_bestContrastOn(argb(c.accent)), QColor(c.on));
        ThemePalette palette;
        palette.accent = c.accent;
        // The scheme must agree with the helper, so the rule is also checked where a palette
        // passes through it.
        EXPECT_EQ(VoreluneColors::darkFromPalette(palette).onPrimary, QColor(c.on));
    }
}

TEST(AppThemeTest, DarkSchemeTakesThePaletteRoles) {
    // Each colour is different, so a role wired to the wrong palette entry fails. The values are
    // given by position: reordering the fields of ThemePalette would change what this test feeds
    // in.
    const ThemePalette palette{0xFF010101, 0xFF020202, 0xFF030303, 0xFF040404,
                               0xFF050505, 0xFF060606, false};
    const ColorScheme scheme = VoreluneColors::darkFromPalette(palette);
    EXPECT_TRUE(scheme.dark);
    EXPECT_EQ(scheme.primary, argb(0xFF010101));
    EXPECT_EQ(scheme.secondary, argb(0xFF020202));
    EXPECT_EQ(scheme.onSecondary, QColor(Qt::black));
    EXPECT_EQ(scheme.error, argb(0xFFCF6679));
    EXPECT_EQ(scheme.onError, QColor(Qt::black));
    EXPECT_EQ(scheme.surface, argb(0xFF050505));
    EXPECT_EQ(scheme.onSurface, argb(0xFF030303));
    // The scheme's background is a fixed colour, not the palette's page background 0xFF040404,
    // which shows up in the theme's pageBackground below.
    EXPECT_EQ(scheme.background, argb(0xFF121212));
    EXPECT_EQ(scheme.onBackground, QColor(Qt::white));
    EXPECT_EQ(scheme.surfaceContainer, argb(0xFF050505));
    EXPECT_EQ(scheme.surfaceContainerHigh, argb(0xFF060606));
    EXPECT_EQ(scheme.surfaceContainerHighest, argb(0xFF060606));

    const AppThemeData dark = AppTheme::dark(palette);
    EXPECT_EQ(dark.pageBackground, argb(0xFF040404));
    EXPECT_EQ(dark.navBarBackground, argb(0xFF050505));
    EXPECT_EQ(dark.cardColor, argb(0xFF050505));
    EXPECT_EQ(dark.menuBackground, argb(0xFF050505));
    EXPECT_EQ(dark.fieldFill, argb(0xFF060606));
    EXPECT_EQ(dark.sliderActive, argb(0xFF010101));
    EXPECT_EQ(dark.iconColor, argb(0xFF030303));
    EXPECT_EQ(dark.text.titleLarge.color, argb(0xFF030303));
}

TEST(AppThemeTest, AmoledPaletteDarkensOnlyTheDarkTheme) {
    const AppThemeData light = AppTheme::light();
    const AppThemeData amoled = AppTheme::dark(ThemePalette::builtIn().withAmoled());
    EXPECT_EQ(amoled.pageBackground, QColor(Qt::black));
    EXPECT_EQ(amoled.navBarBackground, argb(0xFF0A0A0A));
    EXPECT_EQ(amoled.railBackground, argb(0xFF0A0A0A));
    EXPECT_EQ(amoled.cardColor, argb(0xFF0A0A0A));
    EXPECT_EQ(amoled.fieldFill, argb(0xFF111111));
    // Amoled changes the backgrounds but leaves the accent as it was.
    EXPECT_EQ(amoled.scheme.primary, argb(0xFFA78BFA));
    EXPECT_NE(amoled, AppTheme::dark(ThemePalette::builtIn()));

    // The light theme is fixed.
    EXPECT_FALSE(light.scheme.dark);
    EXPECT_EQ(light.scheme.primary, argb(0xFFA78BFA));
    EXPECT_EQ(light.scheme.onPrimary, QColor(Qt::black));
    EXPECT_EQ(light.scheme.secondary, argb(0xFF00BCD4));
    EXPECT_EQ(light.scheme.error, argb(0xFFB00020));
    EXPECT_EQ(light.scheme.onError, QColor(Qt::white));
    EXPECT_EQ(light.scheme.surface, argb(0xFFFAFAFC));
    EXPECT_EQ(light.scheme.surfaceContainerHighest, argb(0xFFF0F0F4));
    EXPECT_EQ(light.pageBackground, argb(0xFFFAFAFC));
    EXPECT_EQ(light.navBarBackground, QColor(Qt::white));
    EXPECT_EQ(light.navBarSelected, argb(0xFFA78BFA));
    EXPECT_NEAR(light.navBarUnselected.alphaF(), 0.38, kAlphaStep);
    EXPECT_NEAR(light.dividerColor.alphaF(), 0.12, kAlphaStep);
    EXPECT_EQ(light.filledButtonRadius, 10);
    EXPECT_EQ(light.outlinedButtonRadius, 10);
    EXPECT_EQ(light.menuBackground, QColor(Qt::white));
    // rgb() leaves alpha out, so the hue is compared here and the opacity on the next line.
    EXPECT_EQ(light.text.titleLarge.color.rgb(), QColor(Qt::black).rgb());
    EXPECT_NEAR(light.text.titleLarge.color.alphaF(), 0.87, kAlphaStep);
}

TEST(AppThemeTest, TextRolesSizesWeightsAndOpacities) {
    const struct {
        // A pointer to member lets one loop read a different TextTheme field per row.
        TextStyle TextTheme::*role;
        int size;
        int weight;
        double opacity;
    } roles[] = {
        {&TextTheme::displaySmall, 36, 800, 1.0},  {&TextTheme::headlineMedium, 28, 800, 1.0},
        {&TextTheme::headlineSmall, 20, 700, 1.0}, {&TextTheme::titleLarge, 18, 600, 1.0},
        {&TextTheme::titleMedium, 16, 500, 1.0},   {&TextTheme::bodyMedium, 14, 400, 0.85},
        {&TextTheme::bodySmall, 12, 400, 0.60},
    };
    // A translucent text colour: each role's opacity is the role's own.
    const QColor text = argb(0x80F4F2FF);
    const TextTheme theme = AppTheme::_textTheme(text);
    for (const auto& r : roles) {
        const TextStyle& style = theme.*r.role;
        // Sizes are unique in the table, so the size is enough to identify a failing row.
        SCOPED_TRACE(r.size);
        EXPECT_EQ(style.size, r.size);
        EXPECT_EQ(style.weight, r.weight);
        EXPECT_EQ(style.color.rgb(), text.rgb());
        // An opacity below 1.0 replaces the text's alpha instead of multiplying it: bodyMedium
        // ends at 0.85, not 0.85 x 0.50 = 0.43. A role at 1.0 keeps the text's own alpha, 128/255
        // here.
        EXPECT_NEAR(style.color.alphaF(), r.opacity < 1.0 ? r.opacity : text.alphaF(), kAlphaStep);
    }
    ThemePalette translucent;
    translucent.text = 0x80F4F2FF;
    // The same replacement holds for the unselected navigation colour: 0.58, whatever alpha the
    // text came with.
    EXPECT_NEAR(AppTheme::dark(translucent).navBarUnselected.alphaF(), 0.58, kAlphaStep);
}

}  // namespace
}  // namespace vorelune
