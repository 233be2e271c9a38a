pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vorelune

// The menu of a track row, opened next to the point it was asked at and kept
// inside the window.
Popup {
    id: menu

    required property TrackMenuModel model

    objectName: "trackContextMenu"
    parent: Overlay.overlay
    x: Math.max(0, Math.min(menu.model.anchorX, (parent ? parent.width : 0) - width))
    y: Math.max(0, Math.min(menu.model.anchorY, (parent ? parent.height : 0) - height))
    width: 280
    padding: 0
    topPadding: 8
    bottomPadding: 8
    modal: false
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: {
        // A closed pop-up leaves the keyboard to the window itself: it goes
        // back to where it was (the row, the search field), unless something
        // opened since has taken it.
        const back = menu.focusBefore
        const now = back ? back.Window.activeFocusItem : null
        if (back && back.visible && (!now || now === back.Window.contentItem))
            back.forceActiveFocus()
        menu.model.dismiss()
    }

    // The item that had the keyboard when the menu came.
    property Item focusBefore: null

    Material.accent: Theme.primary
    Material.foreground: Theme.onSurface
    Component.onCompleted: {
        menu.focusBefore = menu.parent ? menu.parent.Window.activeFocusItem : null
        menu.open()
    }

    background: Rectangle {
        color: Theme.menuBackground
        radius: 8
        border.color: Theme.menuBorder
    }

    Column {
        Repeater {
            model: menu.model.entries
            delegate: ItemDelegate {
                id: entry

                required property var modelData

                width: menu.availableWidth
                height: 48
                leftPadding: 16
                rightPadding: 16
                Accessible.role: Accessible.MenuItem
                Accessible.name: entry.modelData.label
                onClicked: menu.model.choose(entry.modelData.value)

                contentItem: Row {
                    spacing: 12
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: entry.modelData.icon
                        filled: entry.modelData.filled
                        size: 20
                        color: Theme.onSurface
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: entry.availableWidth - 32
                        textFormat: Text.PlainText
                        text: entry.modelData.label
                        font: Theme.bodyMedium
                        color: Theme.onSurface
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                }
            }
        }
    }
}
