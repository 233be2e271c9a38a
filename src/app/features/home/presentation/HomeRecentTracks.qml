pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vorelune

// "Ajouts récents": the first tracks of the catalogue, each playing the
// whole list from itself.
ColumnLayout {
    id: recent

    required property HomeScreenModel screen

    spacing: 8

    Text {
        textFormat: Text.PlainText
        text: recent.screen.recentTitle
        font: Theme.titleLarge
        color: Theme.titleLargeColor
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    Repeater {
        model: recent.screen.recent
        delegate: ItemDelegate {
            id: row

            required property int index
            required property string title
            required property string artist
            required property string coverFile
            required property string coverUrl

            Layout.fillWidth: true
            implicitHeight: 62
            leftPadding: 10
            rightPadding: 4
            Accessible.role: Accessible.Button
            Accessible.name: title + ", " + artist
            onClicked: recent.screen.playAt(row.index)

            background: Rectangle {
                radius: 14
                color: Theme.surfaceContainerHighest
                opacity: row.hovered ? 0.85 : 1
            }
            contentItem: RowLayout {
                spacing: 12

                TrackArtwork {
                    coverFile: row.coverFile
                    coverUrl: row.coverUrl
                    side: 42
                    radius: 8
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2

                    Text {
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        text: row.title
                        font: Theme.titleMedium
                        color: Theme.onSurface
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Text {
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        text: row.artist
                        font: Theme.bodySmall
                        color: Theme.bodySmallColor
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
                IconButton {
                    iconName: "play"
                    label: recent.screen.playRowLabel(row.title)
                    onClicked: recent.screen.playAt(row.index)
                }
            }
        }
    }
}
