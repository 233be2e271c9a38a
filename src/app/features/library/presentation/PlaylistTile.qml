pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vorelune

// One playlist of the list: cover, name, track count and a chevron.
ItemDelegate {
    id: tile

    property string name
    property string subtitle
    property string coverFile

    implicitHeight: 64
    leftPadding: 12
    rightPadding: 12
    Accessible.role: Accessible.Button
    Accessible.name: name + ", " + subtitle

    contentItem: RowLayout {
        spacing: 16

        TrackArtwork {
            coverFile: tile.coverFile
            side: 48
            radius: 8
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Text {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: tile.name
                color: Theme.onSurface
                font: Theme.titleMedium
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: tile.subtitle
                color: Theme.bodyMediumColor
                font: Theme.bodyMedium
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        Icon {
            name: "chevron_right"
            color: Theme.listIconColor
        }
    }
}
