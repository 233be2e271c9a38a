pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vorelune

// The playlists, with "Créer une playlist" above them.
Item {
    id: tab

    required property LibraryScreenModel model

    AsyncStateView {
        anchors.fill: parent
        value: tab.model.playlists
        retry: () => tab.model.retryPlaylists()
    }

    ListView {
        id: playlists
        objectName: "playlistsList"
        anchors.fill: parent
        visible: tab.model.playlists.hasData
        clip: true
        model: tab.model.playlistRows
        ScrollBar.vertical: ScrollBar {}
        header: Item {
            width: playlists.width
            height: playlists.count === 0 ? emptyText.y + emptyText.height : createButton.height + 8

            // No playlist yet: a first one comes from a track's menu.
            Text {
                id: emptyText
                objectName: "noPlaylists"
                visible: playlists.count === 0
                y: 120
                anchors.horizontalCenter: parent.horizontalCenter
                text: tab.model.noPlaylistsText
                color: Theme.bodyMediumColor
                font: Theme.bodyMedium
                Accessible.name: text
            }
            TonalButton {
                id: createButton
                objectName: "createPlaylistButton"
                visible: playlists.count > 0
                x: (parent.width - Math.min(980, parent.width)) / 2 + 12
                text: tab.model.createLabel
                onClicked: tab.model._createPlaylist()
                contentItem: RowLayout {
                    spacing: 8
                    Icon {
                        name: "add"
                        size: 18
                        color: Theme.primary
                    }
                    Text {
                        text: createButton.text
                        font: createButton.font
                        color: Theme.primary
                    }
                }
            }
        }
        delegate: PlaylistTile {
            required property var modelData

            x: (ListView.view.width - width) / 2
            width: Math.min(980, ListView.view.width)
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
