pragma ComponentBehavior: Bound
import QtQuick
import QtQml
import Vorelune

// The main window's keyboard shortcuts: each key of the table hands its
// action to the C++ side, with the item that has the keyboard.
Instantiator {
    id: root

    required property KeyboardShortcuts shortcuts
    // Any item of the window.
    required property Item windowItem

    model: root.shortcuts.entries
    delegate: Shortcut {
        id: shortcut
        required property var modelData
        sequence: shortcut.modelData.sequence
        context: Qt.WindowShortcut
        onActivated: root.shortcuts.trigger(shortcut.modelData.action,
                                            root.windowItem.Window.activeFocusItem,
                                            root.windowItem.Window.window)
    }
}
