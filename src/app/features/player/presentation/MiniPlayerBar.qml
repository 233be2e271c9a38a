import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vorelune

// The bar under the shell's pages: cover, title and the transport buttons. A
// tap anywhere else on it opens the full player. Nothing (zero size) while
// nothing plays.
Item {
    id: bar

    required property MiniPlayerModel model

    objectName: "miniPlayerBar"
    visible: model.active
    implicitHeight: model.active ? Math.max(model.barHeight(Window.width),
                                            row.implicitHeight + 16) : 0
    height: implicitHeight

    // The whole bar is the way to the full player; the buttons above it take
    // their own clicks.
    AbstractButton {
        objectName: "miniPlayerOpen"
        anchors.fill: parent
        text: bar.model.openLabel
        Accessible.name: text
        Accessible.description: bar.model.title
        Accessible.role: Accessible.Button
        onClicked: bar.model.openPlayer()
        background: Rectangle {
            color: Theme.surface
            Rectangle {
                width: parent.width
                height: 1
                color: Theme.dividerColor
            }
        }
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 8
        anchors.topMargin: 1
        spacing: 12

        TrackArtwork {
            objectName: "miniPlayerCover"
            side: 44
            radius: 8
            coverFile: bar.model.coverFile
            coverUrl: bar.model.coverUrl
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "miniPlayerTitle"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: bar.model.title
                font.pixelSize: Theme.bodyMedium.pixelSize + 1
                font.weight: Font.DemiBold
                color: Theme.onSurface
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.name: text
            }
            Text {
                objectName: "miniPlayerSubtitle"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: bar.model.subtitle
                font: Theme.bodySmall
                color: bar.model.subtitleIsCast ? Theme.primary : Theme.bodySmallColor
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.name: text
            }
        }
        IconButton {
            objectName: "miniPlayerPrevious"
            iconName: "skip_previous"
            label: bar.model.previousLabel
            onClicked: bar.model.skipToPrevious()
        }
        PlayPauseButton {
            objectName: "miniPlayerPlayPause"
            diameter: 44
            iconName: bar.model.playPauseIcon
            label: bar.model.playPauseLabel
            onClicked: bar.model.togglePlayPause()
        }
        IconButton {
            objectName: "miniPlayerNext"
            iconName: "skip_next"
            label: bar.model.nextLabel
            onClicked: bar.model.skipToNext()
        }
        VolumeControl {
            objectName: "miniPlayerVolume"
            // Room for the titles first on narrow windows.
            visible: bar.width >= 560
            model: bar.model.volume
        }
    }
}
