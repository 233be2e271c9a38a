import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vorelune

// A button with an icon before its text: filled (primary background) or
// outlined.
Button {
    id: button

    property string iconName
    property bool outlined: false
    readonly property color foreground: outlined ? Theme.primary : Theme.onPrimary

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
        opacity: button.enabled ? 1 : 0.5

        Item {
            Layout.fillWidth: true
        }
        Icon {
            name: button.iconName
            size: 20
            color: button.foreground
        }
        Text {
            textFormat: Text.PlainText
            text: button.text
            font: button.font
            color: button.foreground
        }
        Item {
            Layout.fillWidth: true
        }
    }
    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 44
        radius: button.outlined ? Theme.outlinedButtonRadius : Theme.filledButtonRadius
        color: button.outlined ? "transparent" : Theme.primary
        opacity: button.enabled ? (button.down ? 0.85 : 1) : 0.4
        border.width: button.outlined ? 1 : (button.visualFocus ? 2 : 0)
        border.color: button.outlined ? Theme.outlinedButtonBorder : Theme.onSurface
    }
}
