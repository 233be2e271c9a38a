import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vorelune

// The lyrics of one track over the whole window: an app bar with its close
// button above the lyrics view. It opens without animation; the close button
// or Escape closes it.
Popup {
    id: dialog

    required property LyricsDialogModel model

    objectName: "lyricsDialog"
    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    margins: 0
    padding: 0
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    enter: Transition {}
    exit: Transition {}
    onClosed: dialog.model.close()

    // The overlay is outside the root view: its colours are not inherited there.
    Material.accent: Theme.primary
    Material.foreground: Theme.onSurface
    Component.onCompleted: dialog.open()

    background: Rectangle {
        color: Theme.pageBackground
    }

    contentItem: ColumnLayout {
        spacing: 0

        RowLayout {
            objectName: "lyricsAppBar"
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            Layout.leftMargin: 4
            Layout.rightMargin: 16
            spacing: 12

            IconButton {
                objectName: "closeButton"
                iconName: "close"
                label: dialog.model.closeLabel
                iconColor: Theme.topBarForeground
                onClicked: dialog.close()
            }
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
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            LyricsView {
                model: dialog.model.lyrics
            }
        }
    }
}
