pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vorelune

// "Albums à découvrir" with "Voir tout", and a row of album cards.
ColumnLayout {
    id: section

    required property HomeScreenModel screen

    spacing: 12

    RowLayout {
        Layout.fillWidth: true

        Text {
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: section.screen.albumsTitle
            font: Theme.titleLarge
            color: Theme.titleLargeColor
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        FlatButton {
            objectName: "seeAllAlbums"
            text: section.screen.seeAllLabel
            font.capitalization: Font.MixedCase
            Accessible.name: text
            onClicked: section.screen.openCatalog()
        }
    }

    ListView {
        id: strip
        objectName: "albumStrip"
        Layout.fillWidth: true
        Layout.preferredHeight: 190
        orientation: ListView.Horizontal
        spacing: 14
        clip: true
        model: section.screen.albums

        delegate: AbstractButton {
            id: card

            required property int index
            required property var modelData

            width: 142
            height: strip.height
            hoverEnabled: true
            Accessible.role: Accessible.Button
            Accessible.name: modelData.title + ", " + modelData.artist
            onClicked: section.screen.openAlbumAt(card.index)

            contentItem: Column {
                spacing: 6

                TrackArtwork {
                    coverFile: card.modelData.coverFile
                    coverUrl: card.modelData.coverUrl
                    side: 142
                    radius: 14
                    opacity: card.hovered ? 0.9 : 1
                }
                Text {
                    width: parent.width
                    textFormat: Text.PlainText
                    text: card.modelData.title
                    font: Theme.titleMedium
                    color: Theme.onSurface
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Text {
                    width: parent.width
                    textFormat: Text.PlainText
                    text: card.modelData.artist
                    font: Theme.bodySmall
                    color: Theme.bodySmallColor
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
        }
    }
}
