pragma ComponentBehavior: Bound
import QtQuick
import Vorelune

// The side rail of wide windows: the logo (and the name once extended), the
// five destinations placed above the middle of the free height, and the
// tagline once extended.
Rectangle {
    id: rail

    required property var destinations
    required property int selectedIndex
    property bool extended: false
    property string appName
    property string tagline
    // The window's "DEV" ribbon crosses the top-start corner: the logo goes
    // below it.
    property bool clearOfRibbon: false

    signal destinationSelected(int index)

    objectName: "desktopNavigation"
    width: extended ? 216 : 88
    color: Theme.railSurface

    Rectangle {
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        width: 1
        color: Theme.railBorder
    }

    Item {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        height: headerRow.y + headerRow.height + 20

        Row {
            id: headerRow
            y: rail.clearOfRibbon ? 62 : 22
            x: rail.extended ? 22 : (rail.width - width) / 2
            spacing: 12

            LogoBadge {
                objectName: "railLogo"
                size: 42
                padding: 7
                tint: Theme.primary
            }
            Text {
                objectName: "railName"
                visible: rail.extended
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: rail.appName
                color: Theme.titleLargeColor
                font.family: Theme.titleLarge.family
                font.pixelSize: Theme.titleLarge.pixelSize
                font.weight: 800
                font.letterSpacing: -0.4
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
    }

    Item {
        id: free
        anchors.top: header.bottom
        anchors.bottom: footer.visible ? footer.top : parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right

        Column {
            id: group
            width: parent.width
            spacing: 4
            // Alignment -0.55 of the free height: above the middle.
            y: Math.max(0, (free.height - height) * (1 - 0.55) / 2)
            Accessible.role: Accessible.PageTabList

            Repeater {
                model: rail.destinations
                delegate: NavigationDestination {
                    required property var modelData
                    required property int index
                    width: group.width
                    kind: rail.extended ? NavigationDestination.Kind.ExtendedRail
                                        : NavigationDestination.Kind.Rail
                    label: modelData.label
                    iconName: modelData.icon
                    selected: index === rail.selectedIndex
                    selectedColor: Theme.railSelected
                    unselectedColor: Theme.railUnselected
                    indicatorColor: Theme.railIndicator
                    labelSize: Theme.railLabelSize
                    onClicked: rail.destinationSelected(index)
                }
            }
        }
    }

    Text {
        id: footer
        objectName: "railFooter"
        visible: rail.extended
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        padding: 20
        textFormat: Text.PlainText
        text: rail.tagline
        font: Theme.bodySmall
        color: Theme.bodySmallColor
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
