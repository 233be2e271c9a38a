pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vorelune

// One name to type: the confirm button gives it trimmed, Enter as typed.
LibraryDialogFrame {
    id: dialog

    required property NamePromptModel model

    objectName: "namePromptDialog"
    width: Math.min(420, parent ? parent.width - 48 : 420)
    title: dialog.model.title
    onClosed: dialog.model.dismiss()

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 4

        // The field's label stays in sight above it (the field may open filled).
        Text {
            objectName: "nameLabel"
            textFormat: Text.PlainText
            text: dialog.model.fieldLabel
            color: Theme.bodyMediumColor
            font: Theme.bodySmall
            Accessible.ignored: true
        }
        TextField {
            id: field
            objectName: "nameField"
            Layout.fillWidth: true
            focus: true
            text: dialog.model.initialText
            selectByMouse: true
            Accessible.name: dialog.model.fieldLabel
            onAccepted: dialog.model.submit(text)
            Component.onCompleted: {
                field.selectAll()
                field.forceActiveFocus()
            }
        }
    }

    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        DialogTextButton {
            objectName: "cancelButton"
            Layout.bottomMargin: 12
            text: dialog.model.cancelLabel
            onClicked: dialog.model.dismiss()
        }
        DialogTextButton {
            objectName: "confirmButton"
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            text: dialog.model.confirmLabel
            onClicked: dialog.model.confirm(field.text)
        }
    }
}
