pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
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
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        value: page.model.state
        dataView: Component {
            ListView {
                id: list
                objectName: "albumTracks"
                model: page.model.tracks
                spacing: 4
                clip: true
                reuseItems: true
                bottomMargin: 16
                ScrollBar.vertical: ScrollBar {}

                header: ColumnLayout {
                    width: list.width
                    spacing: 0

                    TrackArtwork {
                        Layout.alignment: Qt.AlignHCenter
                        Layout.topMargin: 16
                        coverFile: page.model.coverFile
                        coverUrl: page.model.coverUrl
                        side: 200
                        radius: 16
                    }
                    Text {
                        objectName: "albumTitle"
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        Layout.topMargin: 16
                        text: page.model.albumTitle
                        font: Theme.headlineSmall
                        color: Theme.headlineSmallColor
                        wrapMode: Text.Wrap
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Text {
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        Layout.topMargin: 4
                        text: page.model.albumArtist
                        font: Theme.titleMedium
                        color: Theme.titleMediumColor
                        elide: Text.ElideRight
                    }
                    Text {
                        objectName: "albumCount"
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        Layout.topMargin: 4
                        text: page.model.countText
                        font: Theme.bodyMedium
                        color: Theme.bodyMediumColor
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.margins: 16
                        spacing: 12

                        IconTextButton {
                            objectName: "playAlbum"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            iconName: "play"
                            text: page.model.playLabel
                            enabled: page.model.hasTracks
                            onClicked: page.model.play()
                        }
                        IconTextButton {
                            objectName: "shuffleAlbum"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            iconName: "shuffle"
                            outlined: true
                            text: page.model.shuffleLabel
                            enabled: page.model.hasTracks
                            onClicked: page.model.shuffle()
                        }
                    }
                    Text {
                        objectName: "noTracks"
                        Layout.fillWidth: true
                        Layout.bottomMargin: 16
                        visible: !page.model.hasTracks
                        text: page.model.noTracksText
                        font: Theme.bodyMedium
                        color: Theme.bodyMediumColor
                        horizontalAlignment: Text.AlignHCenter
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }

                delegate: TrackListTile {
                    id: tile

                    required property int index
                    required durationText
                    required coverFile
                    required coverUrl
                    required title
                    required artist

                    x: 16
                    width: list.width - 32
                    onTapped: page.model.playTrackAt(tile.index)
                    onMenuRequested: position => page.model.openTrackMenu(tile.index, position)
                }
            }
        }
    }

    SnackBar {
        id: snack
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottomMargin: 24
    }

    Connections {
        target: page.model
        function onSnackRequested(message: string, durationMs: int) {
            snack.timeoutMs = durationMs
            snack.show(message)
        }
    }
}
