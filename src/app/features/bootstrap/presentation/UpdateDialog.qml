import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vorelune

// Offers the update the store announced. A tap outside or Escape counts as
// "Plus tard".
Dialog {
    id: dialog

    required property SplashScreenModel model

    objectName: "updateDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(440, parent ? parent.width - 48 : 440)
    modal: true
    visible: dialog.model.updateDialogOpen
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    // The overlay does not inherit the root's colours.
    Material.accent: Theme.primary
    Material.foreground: Theme.onSurface
    title: dialog.model.updateTitle
    onClosed: dialog.model.dismissUpdate()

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
        spacing: 12

        Text {
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: dialog.model.updateText
            font: Theme.bodyMedium
            color: Theme.bodyMediumColor
            wrapMode: Text.Wrap
            Accessible.name: text
        }
        Text {
            Layout.fillWidth: true
            visible: text.length > 0
            textFormat: Text.PlainText
            text: dialog.model.updateNotes
            font: Theme.bodySmall
            color: Theme.bodySmallColor
            wrapMode: Text.Wrap
            Accessible.name: text
        }
    }

    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        FlatButton {
            objectName: "laterButton"
            text: dialog.model.laterLabel
            Accessible.name: text
            onClicked: dialog.model.dismissUpdate()
        }
        FilledButton {
            objectName: "updateButton"
            Layout.rightMargin: 24
            Layout.bottomMargin: 16
            text: dialog.model.updateLabel
            onClicked: dialog.model.acceptUpdate()
        }
    }
}
