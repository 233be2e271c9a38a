pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Vorelune

// The track list of every screen, over a TrackListModel: rows created as they
// scroll into view, centred and at most 980 px wide. A tap, Space or Enter on
// a row plays the list from it (`playRequested`); a right click or a long
// press asks for the row's menu at a point in the window (`menuRequested`);
// rows may offer their removal. What sits above the rows (a page's head) is
// `head`, an item that scrolls with them.
ListView {
    id: list

    // Each row shows "Retirer de la playlist".
    property bool removable: false
    // Each row on a card of its own.
    property bool cards: false
    // Shown above the first row and scrolled with the rows. (A `header`
    // component would be made outside the context it was declared in, which
    // the bound components of our views refuse.)
    property Item head: null

    signal playRequested(int index)
    signal menuRequested(int index, point position)
    signal removeRequested(int index)

    clip: true
    reuseItems: true
    spacing: cards ? 8 : 4
    bottomMargin: 16
    flickableDirection: Flickable.VerticalFlick
    topMargin: head ? head.height : 0
    onHeadChanged: {
        if (head) {
            head.parent = list.contentItem
            head.y = Qt.binding(() => list.head ? -list.head.height : 0)
        }
    }
    ScrollBar.vertical: ScrollBar {}

    delegate: Item {
        id: row

        required property int index
        required property string title
        required property string artist
        required property string durationText
        required property string coverFile
        required property string coverUrl

        width: list.width
        height: tile.implicitHeight

        Rectangle {
            visible: list.cards
            anchors.fill: tile
            radius: 14
            color: Theme.surfaceContainerHighest
        }
        TrackListTile {
            id: tile
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(980, row.width - 32)
            title: row.title
            artist: row.artist
            durationText: row.durationText
            coverFile: row.coverFile
            coverUrl: row.coverUrl
            removable: list.removable
            onTapped: list.playRequested(row.index)
            onMenuRequested: position => list.menuRequested(row.index, position)
            onRemoveRequested: list.removeRequested(row.index)
        }
    }
}
