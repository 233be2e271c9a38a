pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Vorelune

// The favourite tracks, played from the row tapped.
Item {
    id: tab

    required property LibraryScreenModel model

    AsyncStateView {
        anchors.fill: parent
        value: tab.model.favorites
        retry: () => tab.model.retryFavorites()
    }
    Text {
        objectName: "noFavorites"
        anchors.centerIn: parent
        visible: tab.model.favoritesEmpty
        textFormat: Text.PlainText
        text: tab.model.noFavoritesText
        color: Theme.bodyMediumColor
        font: Theme.bodyMedium
        Accessible.name: text
    }

    ListView {
        id: favorites
        objectName: "favoritesList"
        anchors.fill: parent
        visible: tab.model.favorites.hasData && !tab.model.favoritesEmpty
        clip: true
        model: tab.model.favoriteTracks
        ScrollBar.vertical: ScrollBar {}
        delegate: TrackListTile {
            required property int index
            required title
            required artist
            required durationText
            required coverFile
            required coverUrl

            x: (ListView.view.width - width) / 2
            width: Math.min(980, ListView.view.width)
            onTapped: tab.model.playFavorite(index)
            onMenuRequested: position => tab.model.openFavoriteMenu(index, position.x,
                                                                    position.y)
        }

        PullToRefresh {
            parent: favorites
            list: favorites
            busy: tab.model.favoritesReloading
            onPulled: tab.model.reloadFavorites()
        }
    }
}
