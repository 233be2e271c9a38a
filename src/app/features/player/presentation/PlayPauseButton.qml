import QtQuick
import QtQuick.Controls
import Vorelune

// The round play/pause button of both players, in the primary colour. A new
// icon grows in over 180 ms.
ToolButton {
    id: button

    property string iconName
    property string label
    property real diameter: 48
    property real iconSize: 24

    implicitWidth: diameter
    implicitHeight: diameter
    padding: 0
    Accessible.name: label
    Accessible.role: Accessible.Button

    PlainToolTip {
        visible: button.hovered && button.label.length > 0
        text: button.label
        delay: 600
    }

    onIconNameChanged: grow.restart()

    contentItem: Item {}
    // A child rather than the content item, so that the animation can reach it.
    Icon {
        id: glyph
        objectName: "playPauseIcon"
        anchors.centerIn: parent
        name: button.iconName
        size: button.iconSize
        color: Theme.onPrimary
    }
    background: Rectangle {
        implicitWidth: button.diameter
        implicitHeight: button.diameter
        radius: width / 2
        color: Theme.primary
        opacity: button.enabled ? (button.down ? 0.85 : 1) : 0.4
        border.width: button.visualFocus ? 2 : 0
        border.color: Theme.onSurface
    }

    NumberAnimation {
        id: grow
        target: glyph
        property: "scale"
        from: 0
        to: 1
        duration: 180
        easing.type: Easing.OutCubic
    }
}
