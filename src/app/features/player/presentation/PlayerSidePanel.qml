import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vorelune

// The rounded panel beside the now-playing panel: "À suivre" and "Paroles".
Rectangle {
    id: side

    required property FullPlayerModel model

    objectName: "playerSidePanel"
    radius: 16
    color: Theme.cardColor
    clip: true

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 8
        spacing: 8

        TabBar {
            id: tabs
            Layout.fillWidth: true
            background: Item {}

            PlainTabButton {
                objectName: "queueTab"
                text: side.model.queueTabLabel
                Accessible.name: text
                font.capitalization: Font.MixedCase
            }
            PlainTabButton {
                objectName: "lyricsTab"
                text: side.model.lyricsLabel
                Accessible.name: text
                font.capitalization: Font.MixedCase
            }
        }

        // The lyrics are fetched when first shown, and follow the position
        // only while they are.
        Binding {
            target: side.model.lyrics
            property: "shown"
            value: side.visible && tabs.currentIndex === 1
            when: side.model.lyrics !== null
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabs.currentIndex

            PlayerQueueList {
                model: side.model
            }
            // The lyrics view needs its model, which comes with the first
            // current item.
            Loader {
                id: lyricsLoader
                objectName: "lyricsLoader"

                function load() {
                    if (side.model.lyrics && !item)
                        setSource(Qt.resolvedUrl("LyricsView.qml"), { model: side.model.lyrics })
                }

                Component.onCompleted: load()
                Connections {
                    target: side.model
                    function onItemChanged() { lyricsLoader.load() }
                }
            }
        }
    }
}
