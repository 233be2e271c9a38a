import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A flat text button: the style's flat button with its label as plain text
// (the style's own label reads markup) in the same colours.
Button {
    id: button

    flat: true
    font.capitalization: Font.MixedCase
    Accessible.name: text

    contentItem: Text {
        textFormat: Text.PlainText
        text: button.text
        font: button.font
        color: button.enabled ? button.Material.foreground : button.Material.hintTextColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
