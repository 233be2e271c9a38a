pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Vorelune

// An album's page below its title bar: the album's header, then its tracks,
// created as they scroll into view under it.
Item {
    id: tracks

    required property AlbumDetailModel screen

    AlbumDetailHeader {
        id: top
        width: parent.width
        screen: tracks.screen
    }

    ListView {
        id: list
        anchors.top: top.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        objectName: "albumTracks"
        model: tracks.screen.tracks
        spacing: 4
        clip: true
        reuseItems: true
        bottomMargin: 16
        ScrollBar.vertical: ScrollBar {}

        delegate: Item {
            id: row

            required property int index
            required property string title
            required property string artist
            required property string durationText
            required property string coverFile
            required property string coverUrl

            width: list.width
            height: tile.implicitHeight

            TrackListTile {
                id: tile
                x: 16
                width: row.width - 32
                title: row.title
                artist: row.artist
                durationText: row.durationText
                coverFile: row.coverFile
                coverUrl: row.coverUrl
                onTapped: tracks.screen.playTrackAt(row.index)
                onMenuRequested: position => tracks.screen.openTrackMenu(row.index, position)
            }
        }
    }
}
