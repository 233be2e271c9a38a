import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vorelune

// "Explorer": the header with the search look-alike and the two tabs, then
// the tracks or the albums.
Item {
    id: page

    required property CatalogScreenModel model
    required property AppRouter router

    ColumnLayout {
        id: header
        anchors.top: parent.top
        anchors.topMargin: 20
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(1020, page.width - 32)
        spacing: 14

        Text {
            textFormat: Text.PlainText
            text: page.model.title
            font: Theme.headlineMedium
            color: Theme.headlineMediumColor
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        CatalogSearchBar {
            objectName: "catalogSearch"
            Layout.fillWidth: true
            hint: page.model.searchHint
            label: page.model.searchLabel
            onClicked: page.model.openSearch()
        }
        TabBar {
            id: tabs
            objectName: "catalogTabs"
            Layout.alignment: Qt.AlignLeft
            currentIndex: page.model.currentTab
            background: Item {}
            onCurrentIndexChanged: page.model.currentTab = currentIndex

            PlainTabButton {
                objectName: "tracksTab"
                width: implicitWidth
                text: page.model.tracksTabLabel
                font.capitalization: Font.MixedCase
                Accessible.name: text
            }
            PlainTabButton {
                objectName: "albumsTab"
                width: implicitWidth
                text: page.model.albumsTabLabel
                font.capitalization: Font.MixedCase
                Accessible.name: text
            }
        }
    }

    StackLayout {
        anchors.top: header.bottom
        anchors.topMargin: 12
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        currentIndex: page.model.currentTab

        Item {
            objectName: "tracksTabContent"

            AsyncStateView {
                anchors.fill: parent
                value: page.model.tracksState
                retry: () => page.model.reloadTracks()
            }
            CatalogTrackList {
                anchors.fill: parent
                visible: page.model.tracksState.hasData
                screen: page.model
            }
        }
        Item {
            objectName: "albumsTabContent"

            AsyncStateView {
                anchors.fill: parent
                value: page.model.albumsState
                retry: () => page.model.reloadAlbums()
            }
            AlbumGrid {
                anchors.fill: parent
                visible: page.model.albumsState.hasData
                screen: page.model
            }
        }
    }
}
