import QtQuick
import QtQuick.Layouts
import Vorelune

// The Rift tab: shared listening sessions are on their way.
Item {
    id: page

    required property RiftScreenModel model
    required property AppRouter router

    TopBar {
        id: bar
        title: page.model.title
        router: page.router
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, page.width - 48)
        spacing: 0

        Icon {
            objectName: "riftIcon"
            Layout.alignment: Qt.AlignHCenter
            name: "construction"
            size: 58
            color: Theme.primary
        }
        Text {
            Layout.topMargin: 18
            Layout.fillWidth: true
            text: page.model.heading
            font: Theme.titleLarge
            color: Theme.titleLargeColor
            horizontalAlignment: Text.AlignHCenter
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            Layout.topMargin: 8
            Layout.fillWidth: true
            text: page.model.message
            font: Theme.bodyMedium
            color: Theme.bodyMediumColor
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
