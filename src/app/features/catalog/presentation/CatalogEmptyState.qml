import QtQuick
import QtQuick.Layouts
import Vorelune

// An empty list: its icon, what is missing, and "Actualiser".
Item {
    id: empty

    property string iconName
    property string text
    property string refreshLabel

    signal refresh()

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, empty.width - 48)
        spacing: 14

        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: empty.iconName
            size: 48
            color: Theme.primary
        }
        Text {
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: empty.text
            font: Theme.bodyMedium
            color: Theme.bodyMediumColor
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        TonalButton {
            objectName: "refreshButton"
            Layout.alignment: Qt.AlignHCenter
            text: empty.refreshLabel
            onClicked: empty.refresh()
        }
    }
}
