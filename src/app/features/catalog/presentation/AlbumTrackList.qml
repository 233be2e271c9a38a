pragma ComponentBehavior: Bound
import QtQuick
import Vorelune

// An album's page below its title bar, as one scrolling column: the album's
// header, then its tracks, created as they scroll into view.
Item {
    id: tracks

    required property AlbumDetailModel screen

    TrackList {
        id: list
        anchors.fill: parent
        objectName: "albumTracks"
        model: tracks.screen.tracks
        onPlayRequested: index => tracks.screen.playTrackAt(index)
        onMenuRequested: (index, position) => tracks.screen.openTrackMenu(index, position)

        head: AlbumDetailHeader {
            width: list.width
            screen: tracks.screen
        }
    }
}
