pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vorelune

// The sheet, at the bottom of the window, that picks the playlist a track
// goes to.
Popup {
    id: sheet

    required property AddToPlaylistSheetModel model

    objectName: "addToPlaylistSheet"
    parent: Overlay.overlay
    width: Math.min(640, parent ? parent.width : 640)
    height: Math.min(implicitHeight, parent ? parent.height * 0.8 : implicitHeight)
    x: ((parent ? parent.width : 0) - width) / 2
    y: (parent ? parent.height : 0) - height
    padding: 0
    topPadding: 8
    bottomPadding: 8
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: sheet.model.dismiss()

    Material.accent: Theme.primary
    Material.foreground: Theme.onSurface
    Component.onCompleted: sheet.open()

    background: Rectangle {
        color: Theme.menuBackground
        radius: 20
        // Square at the bottom edge.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }
    }

    ListView {
        anchors.fill: parent
        implicitHeight: contentHeight
        clip: true
        model: sheet.model.rows
        ScrollBar.vertical: ScrollBar {}
        delegate: ItemDelegate {
            id: row

            required property int index
            required property var modelData

            width: ListView.view.width
            leftPadding: 24
            rightPadding: 24
            Accessible.role: Accessible.Button
            Accessible.name: row.modelData.subtitle.length > 0
                             ? row.modelData.title + ", " + row.modelData.subtitle
                             : row.modelData.title
            onClicked: sheet.model.choose(row.index)

            contentItem: Row {
                spacing: 24
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: row.modelData.icon
                    color: Theme.listIconColor
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: row.availableWidth - 48
                    Text {
                        width: parent.width
                        textFormat: Text.PlainText
                        text: row.modelData.title
                        font: Theme.titleMedium
                        color: Theme.onSurface
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Text {
                        width: parent.width
                        visible: text.length > 0
                        textFormat: Text.PlainText
                        text: row.modelData.subtitle
                        font: Theme.bodyMedium
                        color: Theme.bodyMediumColor
                    }
                }
            }
        }
    }
}
