pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vorelune

// The catalogue's tracks not yet in the playlist, each with a box.
LibraryDialogFrame {
    id: dialog

    required property AddTracksPickerModel model

    objectName: "addTracksPicker"
    title: dialog.model.title
    onClosed: dialog.model.dismiss()

    Item {
        anchors.fill: parent
        implicitWidth: 480
        implicitHeight: 420

        Text {
            objectName: "nothingToAdd"
            anchors.centerIn: parent
            visible: !dialog.model.hasCandidates
            textFormat: Text.PlainText
            text: dialog.model.emptyText
            font: Theme.bodyMedium
            color: Theme.bodyMediumColor
            Accessible.name: text
        }
        ListView {
            objectName: "candidates"
            anchors.fill: parent
            visible: dialog.model.hasCandidates
            clip: true
            model: dialog.model.candidates
            ScrollBar.vertical: ScrollBar {}
            delegate: CheckDelegate {
                id: row

                required property string trackId
                required property string title
                required property string artist
                required property bool ticked

                width: ListView.view.width
                padding: 4
                checked: row.ticked
                text: row.title
                Accessible.name: row.title + ", " + row.artist
                onToggled: dialog.model.setTicked(row.trackId, checked)
                contentItem: Column {
                    rightPadding: row.indicator.width + 8
                    Text {
                        width: parent.width - parent.rightPadding
                        textFormat: Text.PlainText
                        text: row.title
                        font: Theme.bodyMedium
                        color: Theme.onSurface
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Text {
                        width: parent.width - parent.rightPadding
                        textFormat: Text.PlainText
                        text: row.artist
                        font: Theme.bodySmall
                        color: Theme.bodySmallColor
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
            }
        }
    }

    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        DialogTextButton {
            objectName: "cancelButton"
            Layout.bottomMargin: 12
            text: dialog.model.cancelLabel
            onClicked: dialog.model.dismiss()
        }
        DialogTextButton {
            objectName: "addButton"
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            text: dialog.model.addLabel
            onClicked: dialog.model.add()
        }
    }
}
