import QtQuick
import Vorelune

// One timed line: the medium title style in the primary colour, bold, while
// it is being sung; the large body style, faded, otherwise.
Text {
    id: row

    required property string line
    required property bool active

    objectName: "lyricsLine"
    textFormat: Text.PlainText
    text: row.line
    leftPadding: 16
    rightPadding: 16
    topPadding: 10
    bottomPadding: 10
    horizontalAlignment: Text.AlignHCenter
    wrapMode: Text.Wrap
    font.family: Theme.titleMedium.family
    font.pixelSize: row.active ? Theme.titleMedium.pixelSize : 16
    font.weight: row.active ? 700 : 400
    color: row.active ? Theme.primary
                      : Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.55)
    Accessible.role: Accessible.StaticText
    Accessible.name: row.line

    Behavior on color {
        ColorAnimation { duration: 220 }
    }
    Behavior on font.pixelSize {
        NumberAnimation { duration: 220 }
    }
    Behavior on font.weight {
        NumberAnimation { duration: 220 }
    }
}
