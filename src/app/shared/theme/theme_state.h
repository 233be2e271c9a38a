/*
 * Holds one AppThemeData and exposes its fields to QML as read-only properties. The getters read
 * straight from the held data, so a theme is replaced as a whole through apply(), and the one
 * changed() signal tells the bindings on every property to read again. Text styles are split in
 * two, since a QFont has no colour: a font built on each read, and a colour beside it. C++ code
 * gets the instance of an engine from of(), then calls apply() or reads data().
 */
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QFont>
#include <QObject>

#include "shared/theme/app_theme.h"

// A forward declaration is enough here, as of() only takes the engine by reference; the source
// file needs the full type.
class QQmlEngine;

namespace vorelune {

// The current theme as the views see it: `Theme.primary`, `Theme.titleLarge`
// (a font) with `Theme.titleLargeColor`, and so on. One instance per QML
// engine; the root view model pushes every theme change into it.
class ThemeState : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON

    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY changed)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY changed)
    Q_PROPERTY(QColor onSecondary READ onSecondary NOTIFY changed)
    Q_PROPERTY(QColor error READ error NOTIFY changed)
    Q_PROPERTY(QColor onError READ onError NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(QColor onSurface READ onSurface NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerHighest READ surfaceContainerHighest NOTIFY changed)
    Q_PROPERTY(QColor pageBackground READ pageBackground NOTIFY changed)
    Q_PROPERTY(QColor topBarBackground READ topBarBackground NOTIFY changed)
    Q_PROPERTY(QColor topBarForeground READ topBarForeground NOTIFY changed)
    Q_PROPERTY(int navBarHeight READ navBarHeight NOTIFY changed)
    Q_PROPERTY(QColor navBarBackground READ navBarBackground NOTIFY changed)
    Q_PROPERTY(QColor navBarIndicator READ navBarIndicator NOTIFY changed)
    Q_PROPERTY(QColor navBarSelected READ navBarSelected NOTIFY changed)
    Q_PROPERTY(QColor navBarUnselected READ navBarUnselected NOTIFY changed)
    Q_PROPERTY(int navBarLabelSize READ navBarLabelSize NOTIFY changed)
    Q_PROPERTY(QColor railBackground READ railBackground NOTIFY changed)
    Q_PROPERTY(QColor railSelected READ railSelected NOTIFY changed)
    Q_PROPERTY(QColor railUnselected READ railUnselected NOTIFY changed)
    Q_PROPERTY(QColor railIndicator READ railIndicator NOTIFY changed)
    Q_PROPERTY(int railLabelSize READ railLabelSize NOTIFY changed)
    Q_PROPERTY(QColor railSurface READ railSurface NOTIFY changed)
    Q_PROPERTY(QColor railBorder READ railBorder NOTIFY changed)
    Q_PROPERTY(QColor cardColor READ cardColor NOTIFY changed)
    Q_PROPERTY(int cardRadius READ cardRadius NOTIFY changed)
    Q_PROPERTY(QColor dividerColor READ dividerColor NOTIFY changed)
    Q_PROPERTY(int dividerThickness READ dividerThickness NOTIFY changed)
    Q_PROPERTY(int listRowRadius READ listRowRadius NOTIFY changed)
    Q_PROPERTY(QColor listIconColor READ listIconColor NOTIFY changed)
    Q_PROPERTY(QColor sliderActive READ sliderActive NOTIFY changed)
    Q_PROPERTY(QColor sliderInactive READ sliderInactive NOTIFY changed)
    Q_PROPERTY(QColor sliderOverlay READ sliderOverlay NOTIFY changed)
    Q_PROPERTY(QColor fieldFill READ fieldFill NOTIFY changed)
    Q_PROPERTY(QColor fieldHint READ fieldHint NOTIFY changed)
    Q_PROPERTY(QColor fieldFocusBorder READ fieldFocusBorder NOTIFY changed)
    Q_PROPERTY(int fieldRadius READ fieldRadius NOTIFY changed)
    Q_PROPERTY(int filledButtonRadius READ filledButtonRadius NOTIFY changed)
    Q_PROPERTY(QColor tonalButtonFill READ tonalButtonFill NOTIFY changed)
    Q_PROPERTY(QColor tonalButtonPressedFill READ tonalButtonPressedFill NOTIFY changed)
    Q_PROPERTY(int outlinedButtonRadius READ outlinedButtonRadius NOTIFY changed)
    Q_PROPERTY(QColor outlinedButtonBorder READ outlinedButtonBorder NOTIFY changed)
    Q_PROPERTY(QColor menuBackground READ menuBackground NOTIFY changed)
    Q_PROPERTY(QColor menuBorder READ menuBorder NOTIFY changed)
    Q_PROPERTY(int menuRadius READ menuRadius NOTIFY changed)
    Q_PROPERTY(QColor snackBarBackground READ snackBarBackground NOTIFY changed)
    Q_PROPERTY(QColor snackBarText READ snackBarText NOTIFY changed)
    Q_PROPERTY(QColor errorAccent READ errorAccent NOTIFY changed)
    Q_PROPERTY(QColor splashText READ splashText NOTIFY changed)
    Q_PROPERTY(QColor iconColor READ iconColor NOTIFY changed)
    Q_PROPERTY(QFont topBarTitle READ topBarTitle NOTIFY changed)
    Q_PROPERTY(QColor topBarTitleColor READ topBarTitleColor NOTIFY changed)
    Q_PROPERTY(QFont displaySmall READ displaySmall NOTIFY changed)
    Q_PROPERTY(QColor displaySmallColor READ displaySmallColor NOTIFY changed)
    Q_PROPERTY(QFont headlineMedium READ headlineMedium NOTIFY changed)
    Q_PROPERTY(QColor headlineMediumColor READ headlineMediumColor NOTIFY changed)
    Q_PROPERTY(QFont headlineSmall READ headlineSmall NOTIFY changed)
    Q_PROPERTY(QColor headlineSmallColor READ headlineSmallColor NOTIFY changed)
    Q_PROPERTY(QFont titleLarge READ titleLarge NOTIFY changed)
    Q_PROPERTY(QColor titleLargeColor READ titleLargeColor NOTIFY changed)
    Q_PROPERTY(QFont titleMedium READ titleMedium NOTIFY changed)
    Q_PROPERTY(QColor titleMediumColor READ titleMediumColor NOTIFY changed)
    Q_PROPERTY(QFont bodyMedium READ bodyMedium NOTIFY changed)
    Q_PROPERTY(QColor bodyMediumColor READ bodyMediumColor NOTIFY changed)
    Q_PROPERTY(QFont bodySmall READ bodySmall NOTIFY changed)
    Q_PROPERTY(QColor bodySmallColor READ bodySmallColor NOTIFY changed)

public:
    // Starts with the built-in dark theme, so the getters have values to return before the first
    // apply(). The default argument matters too: the QML engine makes a singleton through its
    // default constructor when the type offers no create() function.
    explicit ThemeState(QObject* parent = nullptr);

    // The instance of `engine`, created on first use. Call it once the engine
    // has loaded a view that imports Vorelune: in a process where nothing has
    // imported the module yet, the look-up leaves its C++ types unregistered
    // for QML.
    static ThemeState* of(QQmlEngine& engine);

    // Returns a reference to the held data, not a copy: after the next apply() it reads as the new
    // theme. Copy it first to compare the old theme with the new one.
    const AppThemeData& data() const { return data_; }
    // Compares before it stores, so a theme equal to the current one has no effect. Otherwise
    // changed() is emitted once, after the assignment, and a handler that calls a getter already
    // gets the new value.
    void apply(const AppThemeData& data);

    // The getters down to surfaceContainerHighest() read the nested `scheme`. A new property needs
    // a field, a getter and a Q_PROPERTY line with NOTIFY changed; without the NOTIFY, a binding
    // would keep the value it first read.
    bool dark() const { return data_.scheme.dark; }
    QColor primary() const { return data_.scheme.primary; }
    // QML takes a name of the form `onSomething:` in an object body for a signal handler. These
    // properties are only read, as in `Theme.onPrimary`, where the form has no such meaning.
    QColor onPrimary() const { return data_.scheme.onPrimary; }
    QColor secondary() const { return data_.scheme.secondary; }
    QColor onSecondary() const { return data_.scheme.onSecondary; }
    QColor error() const { return data_.scheme.error; }
    QColor onError() const { return data_.scheme.onError; }
    QColor surface() const { return data_.scheme.surface; }
    QColor onSurface() const { return data_.scheme.onSurface; }
    QColor surfaceContainerHighest() const { return data_.scheme.surfaceContainerHighest; }
    // From here on the fields belong to parts of the interface and not to the scheme. They are
    // returned as stored: no getter falls back to a scheme colour when its field holds an invalid
    // QColor.
    QColor pageBackground() const { return data_.pageBackground; }
    QColor topBarBackground() const { return data_.topBarBackground; }
    QColor topBarForeground() const { return data_.topBarForeground; }
    // Lengths leave as plain integers with no scaling applied here; used as a size in QML, they
    // count device-independent pixels.
    int navBarHeight() const { return data_.navBarHeight; }
    QColor navBarBackground() const { return data_.navBarBackground; }
    QColor navBarIndicator() const { return data_.navBarIndicator; }
    QColor navBarSelected() const { return data_.navBarSelected; }
    QColor navBarUnselected() const { return data_.navBarUnselected; }
    // The label sizes of the bar and the rail are plain numbers, unlike the text styles further
    // down, so they bring no weight or colour with them.
    int navBarLabelSize() const { return data_.navBarLabelSize; }
    QColor railBackground() const { return data_.railBackground; }
    QColor railSelected() const { return data_.railSelected; }
    QColor railUnselected() const { return data_.railUnselected; }
    QColor railIndicator() const { return data_.railIndicator; }
    int railLabelSize() const { return data_.railLabelSize; }
    QColor railSurface() const { return data_.railSurface; }
    QColor railBorder() const { return data_.railBorder; }
    QColor cardColor() const { return data_.cardColor; }
    int cardRadius() const { return data_.cardRadius; }
    QColor dividerColor() const { return data_.dividerColor; }
    int dividerThickness() const { return data_.dividerThickness; }
    int listRowRadius() const { return data_.listRowRadius; }
    QColor listIconColor() const { return data_.listIconColor; }
    QColor sliderActive() const { return data_.sliderActive; }
    QColor sliderInactive() const { return data_.sliderInactive; }
    QColor sliderOverlay() const { return data_.sliderOverlay; }
    QColor fieldFill() const { return data_.fieldFill; }
    QColor fieldHint() const { return data_.fieldHint; }
    QColor fieldFocusBorder() const { return data_.fieldFocusBorder; }
    int fieldRadius() const { return data_.fieldRadius; }
    int filledButtonRadius() const { return data_.filledButtonRadius; }
    QColor tonalButtonFill() const { return data_.tonalButtonFill; }
    // Stored on its own and not derived from tonalButtonFill(): a theme that changes one colour
    // has to set the other as well if they are to match.
    QColor tonalButtonPressedFill() const { return data_.tonalButtonPressedFill; }
    int outlinedButtonRadius() const { return data_.outlinedButtonRadius; }
    QColor outlinedButtonBorder() const { return data_.outlinedButtonBorder; }
    QColor menuBackground() const { return data_.menuBackground; }
    QColor menuBorder() const { return data_.menuBorder; }
    int menuRadius() const { return data_.menuRadius; }
    QColor snackBarBackground() const { return data_.snackBarBackground; }
    QColor snackBarText() const { return data_.snackBarText; }
    // Separate from error(), which reads the scheme; the two can differ.
    QColor errorAccent() const { return data_.errorAccent; }
    QColor splashText() const { return data_.splashText; }
    QColor iconColor() const { return data_.iconColor; }
    // Builds a new QFont on each read. The matching colour property reads the same TextStyle, so
    // font and colour change together.
    QFont topBarTitle() const { return font(data_.topBarTitle); }
    QColor topBarTitleColor() const { return data_.topBarTitle.color; }
    // The remaining styles come from the theme's `text` group, while topBarTitle() above reads a
    // style of its own.
    QFont displaySmall() const { return font(data_.text.displaySmall); }
    QColor displaySmallColor() const { return data_.text.displaySmall.color; }
    QFont headlineMedium() const { return font(data_.text.headlineMedium); }
    QColor headlineMediumColor() const { return data_.text.headlineMedium.color; }
    QFont headlineSmall() const { return font(data_.text.headlineSmall); }
    QColor headlineSmallColor() const { return data_.text.headlineSmall.color; }
    QFont titleLarge() const { return font(data_.text.titleLarge); }
    QColor titleLargeColor() const { return data_.text.titleLarge.color; }
    QFont titleMedium() const { return font(data_.text.titleMedium); }
    QColor titleMediumColor() const { return data_.text.titleMedium.color; }
    QFont bodyMedium() const { return font(data_.text.bodyMedium); }
    QColor bodyMediumColor() const { return data_.text.bodyMedium.color; }
    QFont bodySmall() const { return font(data_.text.bodySmall); }
    QColor bodySmallColor() const { return data_.text.bodySmall.color; }

Q_SIGNALS:
    // One signal serves every property, so an apply() that alters a single colour still makes all
    // bindings on the theme evaluate again. It has no argument: a C++ listener reads what it needs
    // through data().
    void changed();

private:
    // Takes over only the size, in pixels, and the weight; the family and the other attributes
    // stay those of a default QFont, which follows the application's font. The colour in `style`
    // is left to the colour getters. The size must be above zero, as QFont refuses other pixel
    // sizes.
    static QFont font(const TextStyle& style);

    // The whole state of the class. Only the constructor and apply() write it, which is what lets
    // changed() stand for every property.
    AppThemeData data_;
};

}  // namespace vorelune
