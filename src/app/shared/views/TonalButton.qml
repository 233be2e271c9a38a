import QtQuick
import QtQuick.Controls
import Vorelune

// The tonal button of the theme: the primary colour at low opacity behind
// text in the primary colour.
Button {
    id: button

    leftPadding: 20
    rightPadding: 20
    topPadding: 10
    bottomPadding: 10
    font.pixelSize: 14
    font.weight: Font.DemiBold
    // The Material style would otherwise write the label in capitals.
    font.capitalization: Font.MixedCase
    Accessible.name: text

    contentItem: Text {
        textFormat: Text.PlainText
        text: button.text
        font: button.font
        color: Theme.primary
        opacity: button.enabled ? 1 : 0.5
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 40
        radius: Theme.filledButtonRadius
        color: button.down ? Theme.tonalButtonPressedFill : Theme.tonalButtonFill
        border.width: button.visualFocus ? 2 : 0
        border.color: Theme.primary
    }
}
