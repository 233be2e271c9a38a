pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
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

    ListView {
        id: list
        objectName: "trackList"
        anchors.fill: parent
        visible: tab.screen.tracks.count > 0
        model: tab.screen.tracks
        spacing: 8
        topMargin: tab.screen.tracksPulling ? 56 : 4
        bottomMargin: 16
        clip: true
        reuseItems: true
        flickableDirection: Flickable.VerticalFlick
        ScrollBar.vertical: ScrollBar {}
        delegate: Item {
            id: row

            required property int index
            required property string title
            required property string artist
            required property string durationText
            required property string coverFile
            required property string coverUrl

            width: ListView.view.width
            height: tile.implicitHeight

            Rectangle {
                anchors.fill: tile
                radius: 14
                color: Theme.surfaceContainerHighest
            }
            TrackListTile {
                id: tile
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(980, row.width - 32)
                title: row.title
                artist: row.artist
                durationText: row.durationText
                coverFile: row.coverFile
                coverUrl: row.coverUrl
                background: Item {}
                onTapped: tab.screen.playTrackAt(row.index)
                onMenuRequested: position => tab.screen.openTrackMenu(row.index, position)
            }
        }
    }

    PullToRefresh {
        list: list
        busy: tab.screen.tracksPulling
        onPulled: tab.screen.pullTracks()
    }
}
