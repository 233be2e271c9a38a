pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vorelune

// The queue in order, the current track marked by the equaliser; "File vide."
// when there is none. The rows only show.
Item {
    id: list

    required property FullPlayerModel model

    objectName: "playerQueue"

    Text {
        objectName: "emptyQueue"
        anchors.centerIn: parent
        visible: list.model.queue.count === 0
        textFormat: Text.PlainText
        text: list.model.emptyQueueText
        font: Theme.bodyMedium
        color: Theme.bodyMediumColor
        Accessible.name: text
    }

    ListView {
        anchors.fill: parent
        visible: list.model.queue.count > 0
        clip: true
        model: list.model.queue
        ScrollBar.vertical: ScrollBar {}

        delegate: Item {
            id: row

            required property string title
            required property string artist
            required property bool current
            required property string durationText

            objectName: "queueRow"
            width: ListView.view.width
            implicitHeight: 52

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                spacing: 12

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Text {
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        text: row.title
                        font: Theme.bodyMedium
                        color: Theme.onSurface
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        Accessible.name: text
                    }
                    Text {
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        text: row.artist
                        font: Theme.bodySmall
                        color: Theme.bodySmallColor
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        Accessible.name: text
                    }
                }
                Icon {
                    objectName: "queueNowPlaying"
                    visible: row.current
                    name: "equalizer"
                    size: 20
                    color: Theme.primary
                }
                Text {
                    objectName: "queueDuration"
                    visible: !row.current && row.durationText.length > 0
                    textFormat: Text.PlainText
                    text: row.durationText
                    font: Theme.bodySmall
                    color: Theme.bodySmallColor
                    Accessible.name: text
                }
            }
        }
    }
}
