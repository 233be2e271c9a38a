import QtQuick
import QtQuick.Layouts
import Vorelune

// The full player's bar: "Lecteur", and with a current item the button that
// collapses the player, the narrow-window lyrics button and the Cast button
// (only where casting is offered).
Item {
    id: bar

    required property FullPlayerModel model
    property bool showButtons
    property bool showLyricsButton

    objectName: "playerAppBar"
    implicitHeight: 56
    anchors.left: parent ? parent.left : undefined
    anchors.right: parent ? parent.right : undefined

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: bar.showButtons ? 4 : 16
        anchors.rightMargin: 8
        spacing: 4

        IconButton {
            objectName: "collapseButton"
            visible: bar.showButtons
            iconName: "keyboard_arrow_down"
            label: bar.model.collapseLabel
            iconColor: Theme.topBarForeground
            onClicked: bar.model.collapse()
        }
        Text {
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: bar.model.title
            font.family: Theme.topBarTitle.family
            font.pixelSize: Theme.topBarTitle.pixelSize
            font.weight: Theme.topBarTitle.weight
            color: Theme.topBarTitleColor
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        IconButton {
            objectName: "lyricsButton"
            visible: bar.showButtons && bar.showLyricsButton
            iconName: "lyrics"
            label: bar.model.lyricsLabel
            iconColor: Theme.topBarForeground
            onClicked: bar.model.openLyrics()
        }
        IconButton {
            objectName: "castButton"
            visible: bar.showButtons && bar.model.castAvailable
            iconName: bar.model.castIcon
            label: bar.model.castLabel
            iconColor: bar.model.casting ? Theme.primary : Theme.topBarForeground
            onClicked: bar.model.openCastSheet()
        }
    }
}
