import QtQuick
import QtQuick.Layouts
import Vorelune

// Nothing plays: an invitation to find something.
Item {
    id: empty

    required property FullPlayerModel model

    objectName: "playerEmptyState"

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 0

        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: "headphones"
            size: 64
            color: Theme.primary
        }
        Text {
            Layout.fillWidth: true
            Layout.topMargin: 16
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: empty.model.emptyTitle
            font: Theme.titleLarge
            color: Theme.titleLargeColor
            wrapMode: Text.Wrap
            Accessible.name: text
        }
        Text {
            Layout.fillWidth: true
            Layout.topMargin: 6
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: empty.model.emptyMessage
            font: Theme.bodyMedium
            color: Theme.bodyMediumColor
            wrapMode: Text.Wrap
            Accessible.name: text
        }
        FilledButton {
            id: explore
            objectName: "exploreButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 20
            text: empty.model.exploreLabel
            onClicked: empty.model.exploreMusic()
            contentItem: RowLayout {
                spacing: 8
                Icon {
                    name: "search"
                    size: 18
                    color: Theme.onPrimary
                }
                Text {
                    textFormat: Text.PlainText
                    text: explore.text
                    font: explore.font
                    color: Theme.onPrimary
                }
            }
        }
    }
}
