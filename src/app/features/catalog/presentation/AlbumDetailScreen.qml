import QtQuick
import Vorelune

// An album: its cover, title, artist, count and duration, "Lire" and
// "Shuffle", then its tracks (created as they scroll into view).
Item {
    id: page

    required property AlbumDetailModel model
    required property AppRouter router

    TopBar {
        id: bar
        title: page.model.title
        router: page.router
    }

    AsyncStateView {
        id: stateView
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        value: page.model.state
    }

    AlbumTrackList {
        anchors.fill: stateView
        // An empty list shows no header: the album without tracks has its own.
        visible: page.model.state.hasData && page.model.hasTracks
        screen: page.model
    }

    Flickable {
        anchors.fill: stateView
        visible: page.model.state.hasData && !page.model.hasTracks
        contentWidth: width
        contentHeight: emptyHeader.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        AlbumDetailHeader {
            id: emptyHeader
            width: parent.width
            screen: page.model
        }
    }
}
