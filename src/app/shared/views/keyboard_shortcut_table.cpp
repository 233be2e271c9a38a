/*
 * Holds the fixed table of keyboard shortcuts, each tying an action name and a key sequence to the
 * French texts shown for it. Callers share one list and read it in place.
 */
#include "shared/views/keyboard_shortcut_table.h"

namespace vorelune {

const QList<KeyboardShortcut>& keyboardShortcuts() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid between calls.
    static const QList<KeyboardShortcut> all = {
        {"playPause", "Space", "Espace", "Lecture ou pause", true},
        {"next", "Ctrl+Right", "Ctrl + →", "Titre suivant"},
        {"previous", "Ctrl+Left", "Ctrl + ←", "Titre précédent"},
        {"seekForward", "Shift+Right", "Maj + →", "Avancer de 10 secondes"},
        {"seekBackward", "Shift+Left", "Maj + ←", "Reculer de 10 secondes"},
        {"volumeUp", "Ctrl+Up", "Ctrl + ↑", "Monter le volume"},
        {"volumeDown", "Ctrl+Down", "Ctrl + ↓", "Baisser le volume"},
        {"mute", "M", "M", "Couper ou rétablir le son", true},
        {"search", "Ctrl+F", "Ctrl + F", "Rechercher"},
        {"lyrics", "Ctrl+L", "Ctrl + L", "Afficher les paroles"},
        {"back", "Alt+Left", "Alt + ←", "Revenir en arrière"},
        {"fullScreen", "F11", "F11", "Plein écran"},
        {"help", "?", "?", "Afficher les raccourcis clavier", true},
    };
    return all;
}

}  // namespace vorelune
