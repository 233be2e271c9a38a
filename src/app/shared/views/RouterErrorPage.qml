import QtQuick
import QtQuick.Layouts
import Vorelune

// The router's own page for a location it cannot show.
Rectangle {
    id: page

    required property RouterErrorPageModel model
    required property AppRouter router

    color: Theme.pageBackground

    TopBar {
        id: bar
        title: page.model.title
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, page.width - 48)
        spacing: 16

        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: "error"
            size: 48
            color: Theme.error
        }
        Text {
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: page.model.message
            font: Theme.bodyMedium
            color: Theme.bodyMediumColor
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        FilledButton {
            Layout.alignment: Qt.AlignHCenter
            text: page.model.actionLabel
            onClicked: page.model.goHome()
        }
    }
}
