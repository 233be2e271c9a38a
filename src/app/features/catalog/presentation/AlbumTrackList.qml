pragma ComponentBehavior: Bound
import QtQuick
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

    TrackList {
        id: list
        anchors.top: top.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        objectName: "albumTracks"
        model: tracks.screen.tracks
        onPlayRequested: index => tracks.screen.playTrackAt(index)
        onMenuRequested: (index, position) => tracks.screen.openTrackMenu(index, position)
    }
}
