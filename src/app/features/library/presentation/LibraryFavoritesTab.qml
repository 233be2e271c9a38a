pragma ComponentBehavior: Bound
import QtQuick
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

    TrackList {
        id: favorites
        objectName: "favoritesList"
        anchors.fill: parent
        visible: tab.model.favorites.hasData && !tab.model.favoritesEmpty
        model: tab.model.favoriteTracks
        onPlayRequested: index => tab.model.playFavorite(index)
        onMenuRequested: (index, position) => tab.model.openFavoriteMenu(index, position.x,
                                                                        position.y)

        PullToRefresh {
            parent: favorites
            list: favorites
            busy: tab.model.favoritesReloading
            onPulled: tab.model.reloadFavorites()
        }
    }
}
