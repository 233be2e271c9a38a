pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Vorelune

// The bottom bar of narrow windows: the five destinations, always labelled.
Rectangle {
    id: navBar

    required property var destinations
    required property int selectedIndex

    signal destinationSelected(int index)

    objectName: "bottomNavigation"
    implicitHeight: Theme.navBarHeight
    color: Theme.navBarBackground
    Accessible.role: Accessible.PageTabList

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Repeater {
            model: navBar.destinations
            delegate: NavigationDestination {
                required property var modelData
                required property int index
                Layout.fillWidth: true
                Layout.fillHeight: true
                kind: NavigationDestination.Kind.Bar
                label: modelData.label
                iconName: modelData.icon
                selected: index === navBar.selectedIndex
                selectedColor: Theme.navBarSelected
                unselectedColor: Theme.navBarUnselected
                indicatorColor: Theme.navBarIndicator
                labelSize: Theme.navBarLabelSize
                onClicked: navBar.destinationSelected(index)
            }
        }
    }
}
