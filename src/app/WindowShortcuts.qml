pragma ComponentBehavior: Bound
import QtQuick
import Vorelune

// The main window's keyboard shortcuts: each key of the table hands its
// action to the C++ side, with the item that has the keyboard. Nothing shown.
Item {
    id: root

    required property KeyboardShortcuts shortcuts

    width: 0
    height: 0

    Repeater {
        model: root.shortcuts.entries
        delegate: Item {
            id: entry
            required property var modelData

            Shortcut {
                sequence: entry.modelData.sequence
                context: Qt.WindowShortcut
                onActivated: root.shortcuts.trigger(entry.modelData.action,
                                                    root.Window.activeFocusItem,
                                                    root.Window.window)
            }
        }
    }
}
