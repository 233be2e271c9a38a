pragma ComponentBehavior: Bound
import QtQuick
import Vorelune

// The "Titres" tab: one card per track, created as they scroll into view;
// pulling the list down fetches it again.
Item {
    id: tab

    required property CatalogScreenModel screen

    CatalogEmptyState {
        objectName: "tracksEmpty"
        anchors.fill: parent
        visible: tab.screen.tracks.count === 0
        iconName: "music_off"
        text: tab.screen.noTracksText
        refreshLabel: tab.screen.refreshLabel
        onRefresh: tab.screen.reloadTracks()
    }

    TrackList {
        id: list
        objectName: "trackList"
        anchors.fill: parent
        visible: tab.screen.tracks.count > 0
        model: tab.screen.tracks
        cards: true
        topMargin: tab.screen.tracksPulling ? 56 : 4
        onPlayRequested: index => tab.screen.playTrackAt(index)
        onMenuRequested: (index, position) => tab.screen.openTrackMenu(index, position)
    }

    PullToRefresh {
        list: list
        busy: tab.screen.tracksPulling
        onPulled: tab.screen.pullTracks()
    }
}
