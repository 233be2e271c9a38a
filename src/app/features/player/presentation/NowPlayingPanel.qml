pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vorelune

// The current item: cover, titles, seek bar and the control row, in a column
// that scrolls when the window is short.
Flickable {
    id: panel

    required property FullPlayerModel model
    property real coverSide: 300

    objectName: "nowPlayingPanel"
    contentWidth: width
    contentHeight: column.implicitHeight + 16
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    ScrollBar.vertical: ScrollBar {}

    ColumnLayout {
        id: column
        width: panel.width
        spacing: 0

        Item {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            implicitWidth: panel.coverSide
            implicitHeight: panel.coverSide

            // A soft shadow: a few translucent layers, widening downwards.
            Repeater {
                model: 4
                delegate: Rectangle {
                    required property int index
                    x: -(index + 1) * 2
                    y: -(index + 1) * 2 + 6
                    width: panel.coverSide + (index + 1) * 4
                    height: panel.coverSide + (index + 1) * 4
                    radius: 16 + (index + 1) * 2
                    color: "#000000"
                    opacity: 0.06
                }
            }
            TrackArtwork {
                objectName: "playerCover"
                anchors.fill: parent
                side: panel.coverSide
                radius: 16
                coverFile: panel.model.coverFile
                coverUrl: panel.model.coverUrl
            }
        }

        Text {
            objectName: "playerTitle"
            Layout.fillWidth: true
            Layout.topMargin: 20
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: panel.model.itemTitle
            font: Theme.headlineSmall
            color: Theme.headlineSmallColor
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            Accessible.name: text
        }
        Text {
            objectName: "playerArtist"
            Layout.fillWidth: true
            Layout.topMargin: 4
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: panel.model.itemArtist
            font: Theme.bodyMedium
            color: Theme.bodyMediumColor
            maximumLineCount: 1
            elide: Text.ElideRight
            Accessible.name: text
        }
        Text {
            objectName: "castingText"
            Layout.fillWidth: true
            Layout.topMargin: 4
            visible: panel.model.casting
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: panel.model.castingText
            font: Theme.bodyMedium
            color: Theme.primary
            elide: Text.ElideRight
            Accessible.name: text
        }

        PlayerSeekBar {
            Layout.fillWidth: true
            Layout.topMargin: 16
            model: panel.model
        }

        PlayerControlRow {
            Layout.fillWidth: true
            Layout.topMargin: 8
            model: panel.model
        }

        VolumeControl {
            objectName: "fullPlayerVolume"
            Layout.alignment: Qt.AlignHCenter
            sliderWidth: 180
            model: panel.model.volume
        }
    }
}
