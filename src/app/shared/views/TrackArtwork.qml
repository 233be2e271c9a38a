import QtQuick
import Vorelune

// A track's or album's cover in a rounded square, with the placeholder while
// it loads or when there is none.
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

    Rectangle {
        anchors.fill: parent
        radius: artwork.radius
        color: Theme.surfaceContainerHighest
    }
}
