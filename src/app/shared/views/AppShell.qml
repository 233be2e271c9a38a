import QtQuick
import QtQuick.Layouts
import Vorelune

// The frame of the shell routes: the side rail (wide windows) or the bottom
// bar (narrow ones), the shell's pages over a radial background, and the
// mini player's place under the page (not on the full player).
Item {
    id: shell

    required property AppShellModel model
    required property AppRouter router

    readonly property bool rail: Breakpoints.useRailNavigation(width, height)
    // What the frame covers under the page; the window's snack bar stays above.
    readonly property real bottomChrome: (miniPlayerSlot.visible ? miniPlayerSlot.height : 0)
                                         + (bottomBar.visible ? bottomBar.height : 0)

    onBottomChromeChanged: shell.model.setBottomChrome(bottomChrome)
    Component.onCompleted: shell.model.setBottomChrome(bottomChrome)

    objectName: "appShell"

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            DesktopNavigation {
                Layout.fillHeight: true
                Layout.preferredWidth: width
                visible: shell.rail
                extended: Breakpoints.isRailExtended(shell.width)
                destinations: shell.model.destinations
                selectedIndex: shell.model.selectedIndex
                appName: shell.model.appName
                tagline: shell.model.tagline
                clearOfRibbon: shell.model.devServer
                onDestinationSelected: index => shell.model.navigate(index)
            }

            Item {
                id: pageArea
                Layout.fillWidth: true
                Layout.fillHeight: true

                RadialBackground {
                    anchors.fill: parent
                    center: Qt.point(0.5, -0.85)
                    radius: 1.15
                    innerColor: Theme.dark ? "#121D38" : "#F1EEFF"
                    outerColor: Theme.dark ? "#07101E" : "#FAFAFC"
                }

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 0

                    PageStack {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        clip: true
                        pages: shell.model.pages
                    }
                    // The mini player registered by its feature, if any.
                    Item {
                        id: miniPlayerSlot
                        objectName: "miniPlayerSlot"
                        Layout.fillWidth: true
                        Layout.preferredHeight: miniPlayer.height
                        visible: shell.model.showMiniPlayer

                        Loader {
                            id: miniPlayer
                            width: parent.width
                            Component.onCompleted: {
                                if (shell.model.miniPlayerModel)
                                    setSource(shell.model.miniPlayerView,
                                              { model: shell.model.miniPlayerModel })
                            }
                        }
                    }
                }
            }
        }

        BottomNavigationBar {
            id: bottomBar
            Layout.fillWidth: true
            visible: !shell.rail
            destinations: shell.model.destinations
            selectedIndex: shell.model.selectedIndex
            onDestinationSelected: index => shell.model.navigate(index)
        }
    }
}
