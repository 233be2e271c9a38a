pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Vorelune

// Untimed lyrics: a static list, nothing highlighted, no scrolling of its own.
ListView {
    id: list

    required property LyricsLineModel lines

    objectName: "lyricsPlainList"
    clip: true
    topMargin: 16
    bottomMargin: 16
    boundsBehavior: Flickable.StopAtBounds
    model: list.lines
    ScrollBar.vertical: ScrollBar {}

    delegate: Text {
        id: row

        required property string line

        textFormat: Text.PlainText
        text: row.line
        width: ListView.view.width
        leftPadding: 16
        rightPadding: 16
        topPadding: 8
        bottomPadding: 8
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        font.family: Theme.bodyMedium.family
        font.pixelSize: 16
        font.weight: 400
        color: Theme.onSurface
        Accessible.role: Accessible.StaticText
        Accessible.name: row.line
    }
}
