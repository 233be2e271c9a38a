/*
 * Turns a named action into a call on the player, the volume, the router, the window or a dialog.
 * trigger() looks the name up in the shared shortcut table, applies the typing rule, then walks a
 * chain of comparisons whose names have to match the table's. The player controls and the volume
 * are held for the object's lifetime, while the router and the search focus are read from the
 * container when needed. A false result means that the action was refused and nothing was changed.
 */
#include "keyboard_shortcuts.h"

#include <QVariantMap>
#include <algorithm>

#include "core/navigation/app_router_provider.h"
#include "features/player/presentation/lyrics_dialog.h"
#include "features/player/presentation/volume_control_model.h"
#include "features/player/providers/player_volume.h"
#include "features/search/providers/search_focus.h"
#include "shared/views/keyboard_shortcut_table.h"
#include "shared/views/shortcuts_dialog.h"

namespace vorelune {

namespace {

// Gives a pointer into the table itself, so keyboardShortcuts() has to return storage that
// outlives this call.
const KeyboardShortcut* find(const QString& action) {
    for (const KeyboardShortcut& shortcut : keyboardShortcuts()) {
        if (shortcut.action == action) {
            return &shortcut;
        }
    }
    return nullptr;
}

}  // namespace

KeyboardShortcuts::KeyboardShortcuts(di::Container& container, QObject* parent)
    : QObject(parent),
      container_(container),
      controls_(container, PlayerControls::Follow::everything),
      volume_(playerVolumeOf(container)) {}

KeyboardShortcuts::~KeyboardShortcuts() = default;

QVariantList KeyboardShortcuts::entries() {
    QVariantList list;
    for (const KeyboardShortcut& shortcut : keyboardShortcuts()) {
        list.append(QVariantMap{{QStringLiteral("action"), shortcut.action},
                                {QStringLiteral("sequence"), shortcut.sequence},
                                {QStringLiteral("description"), shortcut.description}});
    }
    return list;
}

// Compares class names, which needs no private Qt Quick headers and also matches derived types
// such as the TextField and TextArea of Qt Quick Controls.
bool KeyboardShortcuts::takesText(const QObject* item) {
    return item && (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"));
}

bool KeyboardShortcuts::trigger(const QString& action, QObject* focusItem, QWindow* window) {
    const KeyboardShortcut* shortcut = find(action);
    if (!shortcut || (shortcut->typing && takesText(focusItem))) {
        return false;
    }
    const bool hasItem = controls_.item().has_value();
    if (action == QLatin1String("playPause")) {
        if (!hasItem) {
            return false;
        }
        controls_.togglePlayPause();
    } else if (action == QLatin1String("next")) {
        // No item check here or for previous: the skip is passed on and counts as handled even
        // when nothing is loaded.
        controls_.skipToNext();
    } else if (action == QLatin1String("previous")) {
        controls_.skipToPrevious();
    } else if (action == QLatin1String("seekForward") || action == QLatin1String("seekBackward")) {
        if (!hasItem) {
            return false;
        }
        const Ms step = action == QLatin1String("seekForward") ? kSeekStep : -kSeekStep;
        const DerivedPlayback now = controls_.derived();
        Ms target = now.position + step;
        // A zero duration means no known end, so the target stays as it is. Otherwise a step from
        // 3:55 in a track of 4:00 gives 4:05 and is cut to 4:00.
        if (now.duration > Ms{0}) {
            target = std::min(target, now.duration);
        }
        controls_.seek(target);
    } else if (action == QLatin1String("volumeUp") || action == QLatin1String("volumeDown")) {
        if (!volume_) {
            return false;
        }
        volume_->changeBy(action == QLatin1String("volumeUp") ? VolumeControlModel::kStep
                                                              : -VolumeControlModel::kStep);
    } else if (action == QLatin1String("mute")) {
        if (!volume_) {
            return false;
        }
        volume_->toggleMute();
    } else if (action == QLatin1String("search")) {
        // Both steps run even when the search page is already showing, so the key still asks for
        // the focus there.
        container_.read(appRouterProvider)->go(QStringLiteral("/search"));
        container_.read(searchFocusProvider)->request();
    } else if (action == QLatin1String("lyrics")) {
        if (!hasItem) {
            return false;
        }
        showLyricsDialog(container_, controls_.item()->id);
    } else if (action == QLatin1String("back")) {
        auto router = container_.read(appRouterProvider);
        if (!router->canPop()) {
            return false;
        }
        router->pop();
    } else if (action == QLatin1String("fullScreen")) {
        if (!window) {
            return false;
        }
        // Leaving full screen gives a normal window, even if it was maximised before.
        if (window->visibility() == QWindow::FullScreen) {
            window->showNormal();
        } else {
            window->showFullScreen();
        }
    } else if (action == QLatin1String("help")) {
        showShortcutsDialog(container_);
    } else {
        // Reached by a name that is in the table but has no branch above; a new shortcut needs
        // both.
        return false;
    }
    return true;
}

}  // namespace vorelune
