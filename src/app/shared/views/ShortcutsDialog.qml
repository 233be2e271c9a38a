pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vorelune

// The keyboard shortcuts of the main window, in a card over the window: the
// close button, Escape or a click outside closes it.
Popup {
    id: dialog

    required property ShortcutsDialogModel model

    objectName: "shortcutsDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 32 : 480, 480)
    height: Math.min(parent ? parent.height - 32 : 560, implicitContentHeight + 32)
    padding: 16
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: dialog.model.close()

    Material.accent: Theme.primary
    Material.foreground: Theme.onSurface
    Component.onCompleted: dialog.open()

    background: Rectangle {
        color: Theme.surface
        radius: 16
    }

    contentItem: ColumnLayout {
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            Text {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: dialog.model.title
                font: Theme.topBarTitle
                color: Theme.topBarTitleColor
                elide: Text.ElideRight
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            IconButton {
                objectName: "closeButton"
                iconName: "close"
                label: dialog.model.closeLabel
                onClicked: dialog.close()
            }
        }
        ListView {
            objectName: "shortcutRows"
            Layout.fillWidth: true
            Layout.fillHeight: true
            implicitHeight: contentHeight
            clip: true
            model: dialog.model.rows
            delegate: ShortcutRow {}
        }
    }
}
