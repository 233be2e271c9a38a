pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vorelune

// The home page's content once there are tracks: featured and recent tracks
// (side by side, 6 to 5, on wide windows), the quick actions, and the albums.
ColumnLayout {
    id: content

    required property HomeScreenModel screen
    property bool sideBySide: false

    spacing: 24

    // Placed by hand rather than by a layout: the two widths follow the page's
    // width, which a layout would take back as its own implicit width and lay
    // the page out again.
    Item {
        id: top
        objectName: "homeTop"

        readonly property real gap: 20
        // 6 shares to the featured track, 5 to the recent ones, side by side.
        readonly property real share: (width - gap) / 11

        Layout.fillWidth: true
        implicitHeight: content.sideBySide ? Math.max(featured.height, recent.height)
                                           : featured.height + gap + recent.height

        HomeFeaturedCard {
            id: featured
            objectName: "featuredCard"
            width: content.sideBySide ? top.share * 6 : top.width
            screen: content.screen
        }
        HomeRecentTracks {
            id: recent
            objectName: "recentTracks"
            x: content.sideBySide ? featured.width + top.gap : 0
            y: content.sideBySide ? 0 : featured.height + top.gap
            width: content.sideBySide ? top.share * 5 : top.width
            screen: content.screen
        }
    }

    Text {
        textFormat: Text.PlainText
        text: content.screen.quickActionsTitle
        font: Theme.titleLarge
        color: Theme.titleLargeColor
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Flow {
        id: actions
        objectName: "quickActions"
        Layout.fillWidth: true
        Layout.topMargin: -12
        // Said outright: a Flow's height follows its width, which a layout
        // cannot settle on its own.
        Layout.preferredHeight: {
            const rows = Math.ceil(content.screen.quickActions.length
                                   / content.screen.quickActionsPerRow(width))
            return rows * 64 + Math.max(0, rows - 1) * spacing
        }
        spacing: 10

        Repeater {
            model: content.screen.quickActions
            delegate: AbstractButton {
                id: action

                required property int index
                required property var modelData

                width: content.screen.quickActionWidth(actions.width)
                height: 64
                hoverEnabled: true
                Accessible.role: Accessible.Button
                Accessible.name: modelData.label
                onClicked: content.screen.openQuickAction(action.index)

                background: Rectangle {
                    radius: 16
                    color: Theme.surfaceContainerHighest
                    opacity: action.hovered ? 0.85 : 1
                }
                contentItem: Row {
                    leftPadding: 16
                    spacing: 12

                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: action.modelData.icon
                        size: 24
                        color: action.modelData.accent
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: action.width - 16 - 24 - 12 - 12
                        textFormat: Text.PlainText
                        text: action.modelData.label
                        font.family: Theme.titleMedium.family
                        font.pixelSize: Theme.titleMedium.pixelSize
                        font.weight: Font.DemiBold
                        color: Theme.onSurface
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
            }
        }
    }

    HomeAlbumStrip {
        Layout.fillWidth: true
        visible: content.screen.hasAlbums
        screen: content.screen
    }
}
