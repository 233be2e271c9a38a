import QtQuick
import QtQuick.Controls
import Vorelune

// A round button showing only an icon; `label` is its tooltip and its
// accessible name.
ToolButton {
    id: button

    property string iconName
    property string label
    property color iconColor: Theme.iconColor
    property real iconSize: 24

    implicitWidth: 48
    implicitHeight: 48
    Accessible.name: label
    Accessible.role: Accessible.Button

    PlainToolTip {
        visible: button.hovered && button.label.length > 0
        text: button.label
        delay: 600
    }

    contentItem: Item {
        Icon {
            anchors.centerIn: parent
            name: button.iconName
            size: button.iconSize
            color: button.iconColor
        }
    }
}
