/*
 * Checks that QML bindings follow the theme held for their engine. Small QML objects bind their
 * properties to Theme, C++ applies another theme through ThemeState::of, and the properties are
 * read back. Nothing reloads the QML in between, so new values can arrive just through change
 * notification. The engine must be the same on both sides, since it is the key to the shared
 * state.
 */
#include "shared/theme/theme_state.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>

namespace vorelune {
namespace {

TEST(ThemeStateTest, ViewsSeeTheThemeOfTheirEngine) {
    QQmlEngine engine;
    // Lets the engine find the Vorelune module among the compiled-in resources; without this path
    // the import could fail and create() would return null.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(
        "import QtQuick\nimport Vorelune\n"
        "QtObject { property color accent: Theme.primary; property int size: "
        "Theme.titleLarge.pixelSize }",
        QUrl(QStringLiteral("qrc:/theme_probe.qml")));
    // Declared after the engine and the component, so it is destroyed before them.
    std::unique_ptr<QObject> probe(component.create());
    ASSERT_TRUE(probe) << component.errorString().toStdString();
    // Nothing has been applied yet: these are the values a view sees by default.
    EXPECT_EQ(probe->property("accent").value<QColor>(), QColor::fromRgba(0xFFA78BFA));
    EXPECT_EQ(probe->property("size").toInt(), 18);

    ThemeState::of(engine)->apply(AppTheme::light());
    // The light theme shares the default accent, so this value stays put; the dark palette below
    // is what proves that the binding updates.
    EXPECT_EQ(probe->property("accent").value<QColor>(), QColor::fromRgba(0xFFA78BFA));
    ThemePalette palette;
    palette.accent = 0xFF152033;
    ThemeState::of(engine)->apply(AppTheme::dark(palette));
    EXPECT_EQ(probe->property("accent").value<QColor>(), QColor::fromRgba(0xFF152033));
}

TEST(ThemeStateTest, ViewsFollowModeAndPalette) {
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(
        "import QtQuick\nimport Vorelune\n"
        "QtObject { property color page: Theme.pageBackground; property color card: "
        "Theme.cardColor; property color onAccent: Theme.onPrimary; property bool dark: "
        "Theme.dark }",
        QUrl(QStringLiteral("qrc:/theme_mode_probe.qml")));
    std::unique_ptr<QObject> probe(component.create());
    ASSERT_TRUE(probe) << component.errorString().toStdString();
    ThemeState& theme = *ThemeState::of(engine);
    int changes = 0;
    // Connected before the first apply, so the count covers precisely the calls made below.
    QObject::connect(&theme, &ThemeState::changed, [&] { ++changes; });

    ThemePalette palette = ThemePalette::builtIn().withAmoled();
    palette.accent = 0xFF152033;
    theme.apply(AppTheme::dark(palette));
    EXPECT_TRUE(probe->property("dark").toBool());
    EXPECT_EQ(probe->property("page").value<QColor>(), QColor(Qt::black));
    EXPECT_EQ(probe->property("card").value<QColor>(), QColor::fromRgba(0xFF0A0A0A));
    // This dark accent takes white text; the light theme's own accent takes black, so onAccent
    // flips after the next apply.
    EXPECT_EQ(probe->property("onAccent").value<QColor>(), QColor(Qt::white));

    // Light mode looks the same whatever the palette.
    theme.apply(AppTheme::light());
    EXPECT_FALSE(probe->property("dark").toBool());
    EXPECT_EQ(probe->property("page").value<QColor>(), QColor::fromRgba(0xFFFAFAFC));
    EXPECT_EQ(probe->property("onAccent").value<QColor>(), QColor(Qt::black));
    // One notification per real change: dark, then light.
    EXPECT_EQ(changes, 2);
    // The same theme again changes nothing.
    theme.apply(AppTheme::light());
    EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace vorelune
