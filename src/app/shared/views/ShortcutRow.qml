import QtQuick
import QtQuick.Layouts
import Vorelune

// One line of the shortcuts dialog: the keys, then what they do.
RowLayout {
    id: row

    // {keys, description}
    required property var modelData

    width: ListView.view ? ListView.view.width : implicitWidth
    height: 36
    spacing: 16
    Accessible.role: Accessible.StaticText
    Accessible.name: row.modelData.keys + " : " + row.modelData.description

    Text {
        Layout.preferredWidth: 110
        textFormat: Text.PlainText
        text: row.modelData.keys
        font.family: "monospace"
        font.pixelSize: Theme.bodyMedium.pixelSize
        color: Theme.primary
        Accessible.ignored: true
    }
    Text {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        text: row.modelData.description
        font: Theme.bodyMedium
        color: Theme.onSurface
        elide: Text.ElideRight
        Accessible.ignored: true
    }
}
