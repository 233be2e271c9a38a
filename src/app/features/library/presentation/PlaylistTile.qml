import QtQuick
import QtQuick.Controls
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

    contentItem: Item {
        implicitHeight: 48

        TrackArtwork {
            id: cover
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            coverFile: tile.coverFile
            side: 48
            radius: 8
        }
        Column {
            anchors.left: cover.right
            anchors.leftMargin: 16
            anchors.right: chevron.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            Text {
                width: parent.width
                text: tile.name
                color: Theme.onSurface
                font: Theme.titleMedium
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                width: parent.width
                text: tile.subtitle
                color: Theme.bodyMediumColor
                font: Theme.bodyMedium
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        Icon {
            id: chevron
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron_right"
            color: Theme.listIconColor
        }
    }
}
