import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vorelune

// Downloads and verifies an accepted update. Nothing dismisses it while the
// download runs; after a failure "Fermer" (or Escape) closes it.
Dialog {
    id: dialog

    required property UpdateDownloadDialogModel model

    objectName: "updateDownloadDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(440, parent ? parent.width - 48 : 440)
    modal: true
    closePolicy: dialog.model.failed ? Popup.CloseOnEscape : Popup.NoAutoClose
    title: dialog.model.title
    onClosed: dialog.model.close()

    // The overlay is outside the root view: its colours are not inherited there.
    Material.accent: Theme.primary
    Material.foreground: Theme.onSurface
    Component.onCompleted: dialog.open()

    background: Rectangle {
        color: Theme.menuBackground
        radius: 20
        border.color: Theme.menuBorder
    }
    header: Text {
        textFormat: Text.PlainText
        text: dialog.title
        font: Theme.headlineSmall
        color: Theme.headlineSmallColor
        padding: 24
        bottomPadding: 0
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 16

        ProgressBar {
            objectName: "downloadProgress"
            Layout.fillWidth: true
            visible: !dialog.model.failed
            indeterminate: dialog.model.indeterminate
            value: dialog.model.progress
            Accessible.name: dialog.model.statusText
        }
        Text {
            objectName: "downloadStatus"
            Layout.fillWidth: true
            visible: !dialog.model.failed
            textFormat: Text.PlainText
            text: dialog.model.statusText
            font: Theme.bodyMedium
            color: Theme.bodyMediumColor
            wrapMode: Text.Wrap
            Accessible.name: text
        }
        Text {
            objectName: "downloadError"
            Layout.fillWidth: true
            visible: dialog.model.failed
            textFormat: Text.PlainText
            text: dialog.model.errorText
            font: Theme.bodyMedium
            color: Theme.error
            wrapMode: Text.Wrap
            Accessible.name: text
        }
    }

    footer: RowLayout {
        visible: dialog.model.failed
        spacing: 8
        Item { Layout.fillWidth: true }
        FlatButton {
            objectName: "closeButton"
            Layout.rightMargin: 24
            Layout.bottomMargin: 16
            text: dialog.model.closeLabel
            Accessible.name: text
            onClicked: dialog.model.close()
        }
    }
}
