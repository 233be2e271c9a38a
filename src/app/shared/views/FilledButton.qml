import QtQuick
import QtQuick.Controls
import Vorelune

// The filled button of the theme: primary background, rounded corners.
Button {
    id: button

    leftPadding: 20
    rightPadding: 20
    topPadding: 10
    bottomPadding: 10
    font.pixelSize: 14
    font.weight: Font.DemiBold
    font.capitalization: Font.MixedCase
    Accessible.name: text

    contentItem: Text {
        textFormat: Text.PlainText
        text: button.text
        font: button.font
        color: Theme.onPrimary
        opacity: button.enabled ? 1 : 0.5
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 40
        radius: Theme.filledButtonRadius
        color: Theme.primary
        opacity: button.enabled ? (button.down ? 0.85 : 1) : 0.4
        border.width: button.visualFocus ? 2 : 0
        border.color: Theme.onSurface
    }
}
