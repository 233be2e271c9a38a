import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vorelune

// The last answer of the update store, with the download when one is offered.
ColumnLayout {
    id: status

    required property SettingsScreenModel model

    objectName: "updateStatus"
    spacing: 4

    Text {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        text: status.model.updateStatus
        font.family: Theme.bodyMedium.family
        font.pixelSize: Theme.bodyMedium.pixelSize
        font.weight: Font.Bold
        color: Theme.bodyMediumColor
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Text {
        Layout.fillWidth: true
        visible: text.length > 0
        textFormat: Text.PlainText
        text: status.model.updateVersion
        font: Theme.bodyMedium
        color: Theme.bodyMediumColor
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Text {
        Layout.fillWidth: true
        visible: text.length > 0
        textFormat: Text.PlainText
        text: status.model.updateNotes
        font: Theme.bodySmall
        color: Theme.bodySmallColor
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    FlatButton {
        objectName: "downloadButton"
        visible: status.model.canDownload
        text: status.model.downloadLabel
        Accessible.name: text
        onClicked: status.model.download()
    }
}
