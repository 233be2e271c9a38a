import QtQuick
import QtQuick.Layouts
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
        showLyricsButton: page.model.showsLyricsButton(page.windowWidth)
    }

    Loader {
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        sourceComponent: page.model.hasItem ? playingBody : emptyBody
    }

    Component {
        id: emptyBody
        PlayerEmptyState {
            model: page.model
        }
    }

    Component {
        id: playingBody
        RowLayout {
            spacing: 16

            NowPlayingPanel {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 3
                Layout.leftMargin: 20
                Layout.rightMargin: page.wide ? 0 : 20
                Layout.topMargin: 12
                Layout.bottomMargin: 12
                model: page.model
                coverSide: page.model.coverSide(page.windowWidth, page.windowHeight)
            }
            PlayerSidePanel {
                visible: page.wide
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 2
                Layout.rightMargin: 20
                Layout.topMargin: 12
                Layout.bottomMargin: 12
                model: page.model
            }
        }
    }
}
