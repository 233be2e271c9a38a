pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Vorelune

// A yes-or-no question.
LibraryDialogFrame {
    id: dialog

    required property ConfirmDialogModel model

    objectName: "confirmDialog"
    width: Math.min(420, parent ? parent.width - 48 : 420)
    title: dialog.model.title
    onClosed: dialog.model.dismiss()

    Text {
        anchors.left: parent.left
        anchors.right: parent.right
        textFormat: Text.PlainText
        text: dialog.model.message
        font: Theme.bodyMedium
        color: Theme.bodyMediumColor
        wrapMode: Text.Wrap
        Accessible.name: text
    }

    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        DialogTextButton {
            objectName: "noButton"
            Layout.bottomMargin: 12
            text: dialog.model.cancelLabel
            onClicked: dialog.model.answer(false)
        }
        DialogTextButton {
            objectName: "yesButton"
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            text: dialog.model.confirmLabel
            onClicked: dialog.model.answer(true)
        }
    }
}
