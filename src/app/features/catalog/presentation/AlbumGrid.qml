pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Vorelune

// The "Albums" tab: a grid whose column count follows its width (6, 5, 4, 3
// or 2), 16 between tiles, tiles 0.78 as wide as tall; pulling it down
// fetches the albums again.
Item {
    id: tab

    required property CatalogScreenModel screen

    CatalogEmptyState {
        objectName: "albumsEmpty"
        anchors.fill: parent
        visible: tab.screen.albums.count === 0
        iconName: "album_outline"
        text: tab.screen.noAlbumsText
        refreshLabel: tab.screen.refreshLabel
        onRefresh: tab.screen.reloadAlbums()
    }

    GridView {
        id: grid

        // Each cell holds a tile and half a gap on either side, so tiles
        // stand 16 apart (and 8 from the edges).
        readonly property int columns: tab.screen.albumColumns(width)
        readonly property real gap: 16
        readonly property real tileWidth: Math.max(0, width / columns - gap)

        objectName: "albumGrid"
        anchors.fill: parent
        visible: tab.screen.albums.count > 0
        model: tab.screen.albums
        cellWidth: width / columns
        cellHeight: tileWidth / 0.78 + gap
        topMargin: tab.screen.albumsPulling ? 56 : 0
        bottomMargin: 16
        clip: true
        reuseItems: true
        flickableDirection: Flickable.VerticalFlick
        ScrollBar.vertical: ScrollBar {}
        delegate: Item {
            id: cell

            required property int index
            required property string title
            required property string artist
            required property string coverFile
            required property string coverUrl

            width: grid.cellWidth
            height: grid.cellHeight

            AlbumTile {
                x: grid.gap / 2
                y: grid.gap / 2
                width: grid.tileWidth
                height: grid.tileWidth / 0.78
                title: cell.title
                artist: cell.artist
                coverFile: cell.coverFile
                coverUrl: cell.coverUrl
                onClicked: tab.screen.openAlbumAt(cell.index)
            }
        }
    }

    PullToRefresh {
        list: grid
        busy: tab.screen.albumsPulling
        onPulled: tab.screen.pullAlbums()
    }
}
