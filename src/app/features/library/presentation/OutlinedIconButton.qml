pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vorelune

// An outlined button with an icon before its text.
Button {
    id: button

    property string iconName

    leftPadding: 20
    rightPadding: 20
    topPadding: 10
    bottomPadding: 10
    font.pixelSize: 14
    font.weight: Font.DemiBold
    font.capitalization: Font.MixedCase
    Accessible.name: text

    contentItem: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        Icon {
            name: button.iconName
            size: 18
            color: Theme.primary
            opacity: button.enabled ? 1 : 0.5
        }
        Text {
            textFormat: Text.PlainText
            text: button.text
            font: button.font
            color: Theme.primary
            opacity: button.enabled ? 1 : 0.5
            elide: Text.ElideRight
        }
        Item { Layout.fillWidth: true }
    }
    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 40
        radius: Theme.filledButtonRadius
        color: button.down ? Theme.tonalButtonFill : "transparent"
        border.width: button.visualFocus ? 2 : 1
        border.color: button.visualFocus ? Theme.primary : Theme.outlinedButtonBorder
    }
}
