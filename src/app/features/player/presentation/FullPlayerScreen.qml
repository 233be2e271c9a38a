import QtQuick
import Vorelune

// The page of "/player": the empty state while nothing plays, else the
// now-playing panel and, on a wide body, the side panel beside it.
Item {
    id: page

    required property FullPlayerModel model
    required property AppRouter router

    // The lyrics button and the cover follow the window; the columns follow
    // the width left to the body.
    readonly property real windowWidth: Window.width
    readonly property real windowHeight: Window.height
    readonly property bool wide: page.model.twoColumns(page.width - 2 * 20)

    objectName: "fullPlayer"

    PlayerAppBar {
        id: bar
        model: page.model
        showButtons: page.model.hasItem
        showLyricsButton: page.model.showsLyricsButton(page.windowWidth, page.width - 2 * 20)
    }

    PlayerEmptyState {
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: !page.model.hasItem
        model: page.model
    }

    Item {
        id: body
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: page.model.hasItem

        // Inside 20 px at the sides and 12 px at the top and bottom; the two
        // columns share the rest 3:2 with 16 px between them.
        readonly property real inner: width - 2 * 20
        readonly property real share: (inner - 16) / 5

        NowPlayingPanel {
            x: 20
            y: 12
            width: page.wide ? body.share * 3 : body.inner
            height: body.height - 2 * 12
            model: page.model
            coverSide: page.model.coverSide(page.windowWidth, page.windowHeight)
        }
        PlayerSidePanel {
            visible: page.wide
            x: 20 + body.share * 3 + 16
            y: 12
            width: body.share * 2
            height: body.height - 2 * 12
            model: page.model
        }
    }
}
