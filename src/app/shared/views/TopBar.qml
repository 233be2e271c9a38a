import QtQuick
import QtQuick.Layouts
import Vorelune

// The transparent title bar of a page; a back button when the router can go
// back.
Item {
    id: bar

    property string title
    property AppRouter router: null

    objectName: "topBar"
    implicitHeight: 56
    anchors.left: parent ? parent.left : undefined
    anchors.right: parent ? parent.right : undefined

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: back.visible ? 4 : 16
        anchors.rightMargin: 16
        spacing: 4

        IconButton {
            id: back
            objectName: "backButton"
            visible: bar.router !== null && bar.router.canPop
            iconName: "arrow_back"
            label: Texts.back
            iconColor: Theme.topBarForeground
            onClicked: bar.router.pop()
        }
        Text {
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: bar.title
            font.family: Theme.topBarTitle.family
            font.pixelSize: Theme.topBarTitle.pixelSize
            font.weight: Theme.topBarTitle.weight
            color: Theme.topBarTitleColor
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }
}
