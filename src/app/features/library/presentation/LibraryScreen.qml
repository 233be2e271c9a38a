pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Vorelune

// "Bibliothèque": the favourites and the playlists, one tab each.
Item {
    id: page

    required property LibraryScreenModel model
    required property AppRouter router

    TopBar {
        id: bar
        title: page.model.title
        router: page.router
    }

    TabBar {
        id: tabs
        objectName: "libraryTabs"
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        currentIndex: page.model.currentTab
        background: null
        onCurrentIndexChanged: page.model.currentTab = currentIndex

        PlainTabButton {
            objectName: "favoritesTab"
            text: page.model.favoritesTabLabel
            Accessible.name: text
        }
        PlainTabButton {
            objectName: "playlistsTab"
            text: page.model.playlistsTabLabel
            Accessible.name: text
        }
    }

    Item {
        anchors.top: tabs.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        LibraryFavoritesTab {
            anchors.fill: parent
            visible: page.model.currentTab === 0
            model: page.model
        }
        LibraryPlaylistsTab {
            anchors.fill: parent
            visible: page.model.currentTab === 1
            model: page.model
        }
    }
}
