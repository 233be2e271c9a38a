import QtQuick
import QtQuick.Controls
import Vorelune

// Looks like a search field but is a button: the search has a page of its own.
AbstractButton {
    id: bar

    property string hint
    property string label

    implicitHeight: 54
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: label

    background: Rectangle {
        radius: 27
        color: Theme.fieldFill
        border.width: bar.visualFocus ? 2 : 1
        border.color: bar.visualFocus ? Theme.fieldFocusBorder : Theme.outlinedButtonBorder
        opacity: bar.hovered ? 0.9 : 1
    }
    contentItem: Row {
        leftPadding: 18
        spacing: 12

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: "search"
            size: 22
            color: Theme.fieldHint
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: bar.hint
            font: Theme.bodyMedium
            color: Theme.fieldHint
            Accessible.ignored: true
        }
    }
}
