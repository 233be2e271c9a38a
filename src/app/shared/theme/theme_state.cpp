/*
 * Starts each theme from the built-in dark palette, then swaps it as a whole and announces the
 * change with a single signal.
 */
#include "shared/theme/theme_state.h"

#include <QQmlEngine>

namespace vorelune {

ThemeState::ThemeState(QObject* parent)
    : QObject(parent), data_(AppTheme::dark(ThemePalette::builtIn())) {}

ThemeState* ThemeState::of(QQmlEngine& engine) {
    const int typeId = qmlTypeId("Vorelune", 1, 0, "Theme");
    return engine.singletonInstance<ThemeState*>(typeId);
}

void ThemeState::apply(const AppThemeData& data) {
    // An equal theme emits nothing, which spares the views a needless round of binding updates.
    if (data == data_) {
        return;
    }
    data_ = data;
    Q_EMIT changed();
}

QFont ThemeState::font(const TextStyle& style) {
    QFont font;
    font.setPixelSize(style.size);
    font.setWeight(static_cast<QFont::Weight>(style.weight));
    return font;
}

}  // namespace vorelune
