import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A tab of a tab bar: the style's tab with its label as plain text (the
// style's own label reads markup) in the same colours.
TabButton {
    id: tab

    font.capitalization: Font.MixedCase
    Accessible.name: text

    contentItem: Text {
        textFormat: Text.PlainText
        text: tab.text
        font: tab.font
        color: !tab.enabled ? tab.Material.hintTextColor
                            : tab.down || tab.checked ? tab.Material.accentColor
                                                      : tab.Material.foreground
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
