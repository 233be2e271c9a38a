import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vorelune

// One row of a track list: cover, title and artist, and at the right the
// optional remove button and the duration. A click, Space or Enter plays
// (`tapped`); a right click or a long press asks for the track menu at a point
// in the window's coordinates (`menuRequested`).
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

    // The control takes any button's release for a click: only a primary
    // press (or the keyboard) plays the row. The pressing button counts for
    // its own gesture only, up to just after the release or the cancel (a
    // right press let go off the row, or taken by a pop-up, ends without a
    // click): the keyboard, and the next row a reused delegate shows, never
    // see it.
    property bool secondaryPress: false
    function forgetPress() {
        tile.secondaryPress = false
    }
    onClicked: {
        if (!tile.secondaryPress)
            tile.tapped()
    }
    Keys.onReturnPressed: tile.tapped()
    Keys.onEnterPressed: tile.tapped()
    onPressAndHold: {
        // The centre of the row, or (200, 0) when the row is not placed in
        // a window.
        const centre = tile.Window.window ? tile.mapToItem(null, tile.width / 2, tile.height / 2)
                                          : Qt.point(200, 0)
        tile.menuRequested(centre)
    }

    PointHandler {
        acceptedButtons: Qt.AllButtons
        onActiveChanged: {
            if (active)
                tile.secondaryPress = (point.pressedButtons & Qt.RightButton) !== 0
            else
                Qt.callLater(tile.forgetPress)
        }
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (eventPoint) => tile.menuRequested(
                      tile.mapToItem(null, eventPoint.position.x, eventPoint.position.y))
    }

    // No ids inside: the control may create its content item late.
    contentItem: RowLayout {
        spacing: 0

        TrackArtwork {
            Layout.alignment: Qt.AlignVCenter
            coverFile: tile.coverFile
            coverUrl: tile.coverUrl
            side: 56
            radius: 8
        }
        Column {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 12
            Layout.alignment: Qt.AlignVCenter
            spacing: 2

            Text {
                width: parent.width
                textFormat: Text.PlainText
                text: tile.title
                color: Theme.onSurface
                font: Theme.titleMedium
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                width: parent.width
                textFormat: Text.PlainText
                text: tile.artist
                color: Theme.bodyMediumColor
                font: Theme.bodyMedium
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        IconButton {
            visible: tile.removable
            Layout.alignment: Qt.AlignVCenter
            iconName: "remove_circle_outline"
            iconSize: 20
            label: "Retirer de la playlist"
            onClicked: tile.removeRequested()
        }
        Text {
            Layout.alignment: Qt.AlignVCenter
            Layout.leftMargin: 4
            textFormat: Text.PlainText
            text: tile.durationText
            color: Theme.bodyMediumColor
            font: Theme.bodySmall
        }
    }
}
