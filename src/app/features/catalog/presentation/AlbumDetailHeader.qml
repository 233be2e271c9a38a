import QtQuick
import QtQuick.Layouts
import Vorelune

// The top of an album's page: cover, title, artist, count and duration,
// "Lire" and "Shuffle", and "Aucune piste disponible." when it has none.
ColumnLayout {
    id: header

    required property AlbumDetailModel screen

    spacing: 0

    TrackArtwork {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 16
        coverFile: header.screen.coverFile
        coverUrl: header.screen.coverUrl
        side: 200
        radius: 16
    }
    Text {
        objectName: "albumTitle"
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.topMargin: 16
        textFormat: Text.PlainText
        text: header.screen.albumTitle
        font: Theme.headlineSmall
        color: Theme.headlineSmallColor
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Text {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.topMargin: 4
        textFormat: Text.PlainText
        text: header.screen.albumArtist
        font: Theme.titleMedium
        color: Theme.titleMediumColor
        elide: Text.ElideRight
    }
    Text {
        objectName: "albumCount"
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.topMargin: 4
        textFormat: Text.PlainText
        text: header.screen.countText
        font: Theme.bodyMedium
        color: Theme.bodyMediumColor
    }
    RowLayout {
        Layout.fillWidth: true
        Layout.margins: 16
        spacing: 12

        IconTextButton {
            objectName: "playAlbum"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            iconName: "play"
            text: header.screen.playLabel
            enabled: header.screen.hasTracks
            onClicked: header.screen.play()
        }
        IconTextButton {
            objectName: "shuffleAlbum"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            iconName: "shuffle"
            outlined: true
            text: header.screen.shuffleLabel
            enabled: header.screen.hasTracks
            onClicked: header.screen.shuffle()
        }
    }
    Text {
        objectName: "noTracks"
        Layout.fillWidth: true
        Layout.bottomMargin: 16
        visible: !header.screen.hasTracks
        textFormat: Text.PlainText
        text: header.screen.noTracksText
        font: Theme.bodyMedium
        color: Theme.bodyMediumColor
        horizontalAlignment: Text.AlignHCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
