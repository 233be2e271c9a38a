#include "shared/theme/theme_state.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>

namespace vorelune {
namespace {

TEST(ThemeStateTest, ViewsSeeTheThemeOfTheirEngine) {
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(
        "import QtQuick\nimport Vorelune\n"
        "QtObject { property color accent: Theme.primary; property int size: "
        "Theme.titleLarge.pixelSize }",
        QUrl(QStringLiteral("qrc:/theme_probe.qml")));
    std::unique_ptr<QObject> probe(component.create());
    ASSERT_TRUE(probe) << component.errorString().toStdString();
    EXPECT_EQ(probe->property("accent").value<QColor>(), QColor::fromRgba(0xFFA78BFA));
    EXPECT_EQ(probe->property("size").toInt(), 18);

    ThemeState::of(engine)->apply(AppTheme::light());
    EXPECT_EQ(probe->property("accent").value<QColor>(), QColor::fromRgba(0xFFA78BFA));
    ThemePalette palette;
    palette.accent = 0xFF152033;
    ThemeState::of(engine)->apply(AppTheme::dark(palette));
    EXPECT_EQ(probe->property("accent").value<QColor>(), QColor::fromRgba(0xFF152033));
}

}  // namespace
}  // namespace vorelune
