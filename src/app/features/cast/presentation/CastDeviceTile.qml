import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vorelune

// One receiver of the list: its icon, name and kind; a chevron, or a spinner
// while a connection is under way (the tile then ignores taps).
ItemDelegate {
    id: tile

    property string iconName: "cast"
    property string title
    property string subtitle
    property bool busy: false
    property color accent: "#A78BFA"

    Layout.fillWidth: true
    enabled: !busy
    Accessible.name: title
    Accessible.description: subtitle
    Accessible.role: Accessible.Button

    contentItem: RowLayout {
        spacing: 16

        Icon {
            name: tile.iconName
            color: tile.accent
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Text {
                Accessible.ignored: true
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: tile.title
                color: "#FFFFFF"
                font.pixelSize: 15
                elide: Text.ElideRight
            }
            Text {
                Accessible.ignored: true
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: tile.subtitle
                color: "#99FFFFFF"
                font.pixelSize: 12
                elide: Text.ElideRight
            }
        }
        Item {
            implicitWidth: 24
            implicitHeight: 24

            BusyIndicator {
                anchors.fill: parent
                visible: tile.busy
                running: tile.busy
                Accessible.ignored: true
            }
            Icon {
                anchors.fill: parent
                visible: !tile.busy
                name: "chevron_right"
                color: "#99FFFFFF"
            }
        }
    }
}
