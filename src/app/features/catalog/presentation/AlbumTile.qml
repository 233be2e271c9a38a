import QtQuick
import QtQuick.Controls
import Vorelune

// An album of the grid: its cover across the tile, its title and artist.
AbstractButton {
    id: tile

    property string title
    property string artist
    property string coverFile
    property string coverUrl

    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: title + ", " + artist

    contentItem: Column {
        spacing: 8

        TrackArtwork {
            coverFile: tile.coverFile
            coverUrl: tile.coverUrl
            side: tile.width
            radius: 16
            opacity: tile.hovered ? 0.9 : 1
        }
        Text {
            width: parent.width
            textFormat: Text.PlainText
            text: tile.title
            font.family: Theme.titleMedium.family
            font.pixelSize: Theme.titleMedium.pixelSize
            font.weight: Font.Bold
            color: Theme.onSurface
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            width: parent.width
            textFormat: Text.PlainText
            text: tile.artist
            font: Theme.bodySmall
            color: Theme.bodySmallColor
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
}
