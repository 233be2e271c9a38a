pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Vorelune

// One playlist: its name and count, "Lire" and "Ajouter des titres", and its
// tracks, each with its remove button.
Item {
    id: page

    required property PlaylistDetailModel model
    required property AppRouter router

    RowLayout {
        id: bar
        objectName: "playlistBar"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: 56
        anchors.leftMargin: back.visible ? 4 : 16
        anchors.rightMargin: 8
        spacing: 4

        IconButton {
            id: back
            objectName: "backButton"
            visible: page.router.canPop
            iconName: "arrow_back"
            label: Texts.back
            iconColor: Theme.topBarForeground
            onClicked: page.router.pop()
        }
        Text {
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: page.model.title
            font: Theme.topBarTitle
            color: Theme.topBarTitleColor
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        IconButton {
            objectName: "renameButton"
            iconName: "edit"
            label: page.model.renameLabel
            iconColor: Theme.topBarForeground
            onClicked: page.model.requestRename()
        }
        IconButton {
            objectName: "deleteButton"
            iconName: "delete"
            label: page.model.deleteLabel
            iconColor: Theme.topBarForeground
            onClicked: page.model.requestDeletePlaylist()
        }
    }

    AsyncStateView {
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        value: page.model.state
        retry: () => page.model.retry()
    }

    // One scrolling list: the playlist's head, then its tracks.
    TrackList {
        id: list
        objectName: "playlistTracks"
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: page.model.state.hasData
        model: page.model.tracks
        removable: true
        onPlayRequested: index => page.model.play(index)
        onMenuRequested: (index, position) => page.model.openMenu(index, position.x, position.y)
        onRemoveRequested: index => page.model.requestRemoveTrack(index)

        head: Item {
            width: list.width
            height: content.implicitHeight

            ColumnLayout {
                id: content
                x: (parent.width - width) / 2
                width: Math.min(980, list.width - 32)
                spacing: 8

                Text {
                    objectName: "playlistName"
                    Layout.fillWidth: true
                    Layout.topMargin: 16
                    textFormat: Text.PlainText
                    text: page.model.name
                    font: Theme.headlineSmall
                    color: Theme.headlineSmallColor
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    objectName: "playlistCount"
                    textFormat: Text.PlainText
                    text: page.model.countText
                    font: Theme.bodyMedium
                    color: Theme.bodyMediumColor
                    Accessible.name: text
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    spacing: 12

                    FilledButton {
                        id: playButton
                        objectName: "playButton"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        text: page.model.playLabel
                        enabled: page.model.canPlay
                        onClicked: page.model.play(0)
                        contentItem: RowLayout {
                            Item { Layout.fillWidth: true }
                            Icon {
                                name: "play"
                                size: 18
                                color: Theme.onPrimary
                                opacity: playButton.enabled ? 1 : 0.5
                            }
                            Text {
                                textFormat: Text.PlainText
                                text: playButton.text
                                font: playButton.font
                                color: Theme.onPrimary
                                opacity: playButton.enabled ? 1 : 0.5
                            }
                            Item { Layout.fillWidth: true }
                        }
                    }
                    OutlinedIconButton {
                        objectName: "addTracksButton"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        iconName: "library_music"
                        text: page.model.addTracksLabel
                        enabled: !page.model.addingTracks
                        onClicked: page.model.requestAddTracks()
                    }
                }
                Text {
                    objectName: "emptyPlaylist"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 24
                    Layout.bottomMargin: 8
                    visible: !page.model.canPlay
                    textFormat: Text.PlainText
                    text: page.model.emptyText
                    font: Theme.bodyMedium
                    color: Theme.bodyMediumColor
                    Accessible.name: text
                }
                Item { implicitHeight: 8 }
            }
        }
    }
}
