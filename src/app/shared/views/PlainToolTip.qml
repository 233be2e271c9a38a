import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A tool tip that shows its text as written. The style's own tool tip (the
// attached ToolTip.text included) reads markup, and tool tips carry device
// names and track titles.
ToolTip {
    id: tip

    contentItem: Text {
        textFormat: Text.PlainText
        text: tip.text
        font: tip.font
        wrapMode: Text.Wrap
        color: tip.Material.foreground
    }
}
