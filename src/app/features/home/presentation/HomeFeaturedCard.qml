import QtQuick
import QtQuick.Layouts
import Vorelune

// The first track of the catalogue, with its cover fading in on the right and
// "Écouter maintenant".
Rectangle {
    id: card

    required property HomeScreenModel screen

    implicitHeight: screen.featuredCardHeight(1)
    radius: 24
    color: Theme.surfaceContainerHighest
    clip: true

    TrackArtwork {
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        coverFile: card.screen.featuredCoverFile
        coverUrl: card.screen.featuredCoverUrl
        side: 300
        radius: 0
        opacity: 0.68
    }
    Rectangle {
        anchors.fill: parent
        radius: card.radius
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: card.color }
            GradientStop { position: 1; color: "transparent" }
        }
    }

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        spacing: 8

        Icon {
            name: "auto_awesome"
            size: 28
            color: Theme.primary
        }
        Text {
            objectName: "featuredTitle"
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: card.screen.featuredTitle
            font: Theme.headlineSmall
            color: Theme.headlineSmallColor
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: card.screen.featuredArtist
            font: Theme.bodyMedium
            color: Theme.bodyMediumColor
            elide: Text.ElideRight
        }
        FilledButton {
            id: listen
            objectName: "listenNow"
            Layout.topMargin: 8
            text: card.screen.listenNowLabel
            onClicked: card.screen.playAt(0)

            contentItem: Row {
                spacing: 8
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "play"
                    size: 20
                    color: Theme.onPrimary
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: listen.text
                    font: listen.font
                    color: Theme.onPrimary
                }
            }
        }
    }
}
