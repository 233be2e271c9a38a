pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vorelune

// The playlists, with "Créer une playlist" above them; with none, only a
// line saying so (a first playlist comes from a track's menu).
Item {
    id: tab

    required property LibraryScreenModel model

    AsyncStateView {
        anchors.fill: parent
        value: tab.model.playlists
        retry: () => tab.model.retryPlaylists()
    }

    // The rows are made as they scroll into view, under the line and the
    // button.
    ListView {
        id: playlists
        objectName: "playlistsList"
        anchors.fill: parent
        visible: tab.model.playlists.hasData
        clip: true
        reuseItems: true
        bottomMargin: 16
        ScrollBar.vertical: ScrollBar {}
        model: tab.model.playlistRows
        topMargin: head.height

        // Above the first row, scrolled with the rows (declared in the list,
        // it goes into its content).
        ColumnLayout {
            id: head
            y: -height
            x: (playlists.width - width) / 2
            width: Math.min(980, playlists.width)
            spacing: 0

            Text {
                objectName: "noPlaylists"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 120
                visible: tab.model.playlistRows.length === 0
                textFormat: Text.PlainText
                text: tab.model.noPlaylistsText
                color: Theme.bodyMediumColor
                font: Theme.bodyMedium
                Accessible.name: text
            }
            TonalButton {
                id: createButton
                objectName: "createPlaylistButton"
                Layout.leftMargin: 12
                Layout.bottomMargin: 8
                visible: tab.model.playlistRows.length > 0
                text: tab.model.createLabel
                onClicked: tab.model.requestCreatePlaylist()
                contentItem: RowLayout {
                    spacing: 8
                    Icon {
                        name: "add"
                        size: 18
                        color: Theme.primary
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: tab.model.createLabel
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        color: Theme.primary
                    }
                }
            }
        }
        delegate: PlaylistTile {
            required property var modelData

            x: (playlists.width - width) / 2
            width: Math.min(980, playlists.width)
            name: modelData.name
            subtitle: modelData.subtitle
            coverFile: modelData.coverFile
            onClicked: tab.model.openPlaylist(modelData.id)
        }

        PullToRefresh {
            parent: playlists
            list: playlists
            busy: tab.model.playlistsReloading
            onPulled: tab.model.reloadPlaylists()
        }
    }
}
