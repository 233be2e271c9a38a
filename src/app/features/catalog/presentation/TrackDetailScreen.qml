pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vorelune

// A track: cover, title, artist, its album as a link, the duration and
// "Lire".
Item {
    id: page

    required property TrackDetailModel model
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

    Flickable {
        id: scroller
        anchors.fill: stateView
        visible: page.model.state.hasData
        contentWidth: width
        contentHeight: column.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: 24
            y: 24
            width: scroller.width - 48
            spacing: 12

            TrackArtwork {
                Layout.alignment: Qt.AlignHCenter
                coverFile: page.model.coverFile
                coverUrl: page.model.coverUrl
                side: 220
                radius: 16
            }
            Text {
                objectName: "trackTitle"
                Layout.fillWidth: true
                Layout.topMargin: 8
                textFormat: Text.PlainText
                text: page.model.trackTitle
                font: Theme.headlineMedium
                color: Theme.headlineMediumColor
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: page.model.trackArtist
                font: Theme.titleMedium
                color: Theme.titleMediumColor
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            // The album's link, only when the track names an album.
            Repeater {
                model: page.model.albumTitle.length > 0 ? [page.model.albumTitle] : []
                delegate: AbstractButton {
                    id: albumLink

                    required property string modelData

                    objectName: "albumLink"
                    Layout.alignment: Qt.AlignHCenter
                    text: modelData
                    hoverEnabled: true
                    Accessible.role: Accessible.Link
                    Accessible.name: text
                    onClicked: page.model.openAlbumLink()

                    contentItem: Text {
                        textFormat: Text.PlainText
                        text: albumLink.text
                        font.family: Theme.bodySmall.family
                        font.pixelSize: Theme.bodySmall.pixelSize
                        font.underline: true
                        color: albumLink.hovered ? Theme.primary : Theme.bodySmallColor
                    }
                }
            }
            Text {
                objectName: "trackDuration"
                Layout.alignment: Qt.AlignHCenter
                textFormat: Text.PlainText
                text: page.model.durationText
                font: Theme.bodyMedium
                color: Theme.bodyMediumColor
            }
            IconTextButton {
                objectName: "playTrack"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                Layout.minimumWidth: 200
                Layout.minimumHeight: 52
                iconName: "play"
                text: page.model.playLabel
                onClicked: page.model.play()
            }
        }
    }
}
