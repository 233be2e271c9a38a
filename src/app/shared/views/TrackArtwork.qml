import QtQuick
import Vorelune

// A track's or album's cover in a rounded square, with the placeholder while
// it loads, when it fails, or when there is none.
Item {
    id: artwork

    // Server-relative cover file, or absent (empty).
    property string coverFile
    // Cover address, or absent (empty).
    property string coverUrl
    property real side: 56
    property real radius: 8

    implicitWidth: side
    implicitHeight: side
    // Decorative: the row or page around it names what it shows.
    Accessible.role: Accessible.Graphic

    TrackArtworkSource {
        id: cover
        coverFile: artwork.coverFile
        coverUrl: artwork.coverUrl
        side: artwork.side
        radius: artwork.radius
        devicePixelRatio: Screen.devicePixelRatio
    }

    Rectangle {
        objectName: "artworkPlaceholder"
        anchors.fill: parent
        radius: artwork.radius
        color: Theme.surfaceContainerHighest
        visible: image.status !== Image.Ready

        Icon {
            anchors.centerIn: parent
            name: "music_note"
            size: artwork.side / 2
            color: Theme.onSurface
            opacity: 0.28
        }
    }

    // The image arrives cut to the rounded square at the decoded size.
    Image {
        id: image
        objectName: "artworkImage"
        anchors.fill: parent
        source: cover.source
        sourceSize.width: cover.imageSide
        sourceSize.height: cover.imageSide
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        smooth: true
        visible: status === Image.Ready
    }
}
