import QtQuick
import QtQuick.Controls
import Vorelune

// One row of a track list: cover, title and artist, and at the right the
// optional remove button and the duration. A click plays (`tapped`); a right
// click or a long press asks for the track menu at a point in the window's
// coordinates (`menuRequested`).
ItemDelegate {
    id: tile

    property string title
    property string artist
    property string durationText
    property string coverFile
    property string coverUrl
    // Shows the "Retirer de la playlist" button (playlist rows only).
    property bool removable: false

    signal tapped()
    signal menuRequested(point position)
    signal removeRequested()

    implicitHeight: 72
    leftPadding: 12
    rightPadding: 12
    Accessible.role: Accessible.Button
    Accessible.name: title + ", " + artist

    onClicked: tile.tapped()
    onPressAndHold: {
        // The centre of the row, or (200, 0) when the row is not placed in
        // a window.
        const centre = tile.Window.window ? tile.mapToItem(null, tile.width / 2, tile.height / 2)
                                          : Qt.point(200, 0)
        tile.menuRequested(centre)
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (eventPoint) => tile.menuRequested(
                      tile.mapToItem(null, eventPoint.position.x, eventPoint.position.y))
    }

    contentItem: Item {
        implicitHeight: 56

        TrackArtwork {
            id: cover
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            coverFile: tile.coverFile
            coverUrl: tile.coverUrl
            side: 56
            radius: 8
        }
        Column {
            anchors.left: cover.right
            anchors.leftMargin: 16
            anchors.right: trailing.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            Text {
                width: parent.width
                text: tile.title
                color: Theme.onSurface
                font: Theme.titleMedium
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                width: parent.width
                text: tile.artist
                color: Theme.bodyMediumColor
                font: Theme.bodyMedium
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        Row {
            id: trailing
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            IconButton {
                visible: tile.removable
                anchors.verticalCenter: parent.verticalCenter
                iconName: "remove_circle_outline"
                iconSize: 20
                label: "Retirer de la playlist"
                onClicked: tile.removeRequested()
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: tile.durationText
                color: Theme.bodyMediumColor
                font: Theme.bodySmall
            }
        }
    }
}
