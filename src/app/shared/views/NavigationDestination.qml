import QtQuick
import QtQuick.Templates as T
import Vorelune

// One destination of the rail or the bottom bar: its icon (filled when
// selected) in a selection pill, and its label below it (rail, bar) or beside
// it (extended rail). A tab for screen readers; Tab and Space/Enter reach and
// choose it.
T.TabButton {
    id: item

    enum Kind { Rail, ExtendedRail, Bar }

    property int kind: NavigationDestination.Kind.Rail
    property string label
    property string iconName
    property bool selected: false
    property color selectedColor
    property color unselectedColor
    property color indicatorColor
    property int labelSize: 12

    readonly property color tint: selected ? selectedColor : unselectedColor
    readonly property bool bar: kind === NavigationDestination.Kind.Bar
    readonly property bool beside: kind === NavigationDestination.Kind.ExtendedRail

    objectName: "destination:" + label
    focusPolicy: Qt.StrongFocus
    checkable: false
    checked: selected
    implicitWidth: beside ? 216 : (bar ? 64 : 88)
    implicitHeight: bar ? 72 : (beside ? 56 : 68)
    Accessible.role: Accessible.PageTab
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: selected
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    Rectangle {
        id: pill
        width: item.bar ? 64 : 56
        height: 32
        radius: 16
        x: item.beside ? 16 : (item.width - width) / 2
        y: item.beside ? (item.height - height) / 2 : (item.bar ? 12 : 4)
        color: item.selected ? item.indicatorColor
                             : (item.hovered ? Qt.rgba(item.tint.r, item.tint.g, item.tint.b, 0.08)
                                             : "transparent")
        border.width: item.visualFocus ? 2 : 0
        border.color: item.selectedColor

        Icon {
            anchors.centerIn: parent
            name: item.iconName
            filled: item.selected
            color: item.tint
            size: 24
        }
    }

    Text {
        textFormat: Text.PlainText
        text: item.label
        color: item.tint
        font.pixelSize: item.labelSize
        font.weight: item.selected ? (item.bar ? Font.Bold : Font.DemiBold) : Font.Medium
        elide: Text.ElideRight
        x: item.beside ? pill.x + pill.width + 12 : 2
        y: item.beside ? (item.height - height) / 2 : pill.y + pill.height + 4
        width: item.beside ? item.width - pill.x - pill.width - 24 : item.width - 4
        horizontalAlignment: item.beside ? Text.AlignLeft : Text.AlignHCenter
        Accessible.ignored: true
    }
}
