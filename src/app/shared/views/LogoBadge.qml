import QtQuick
import Vorelune

// The logo in a circle of its colour: filled at 14 %, bordered at 55 %.
Rectangle {
    id: badge

    property color tint: Theme.primary
    property real size: 42
    property real padding: 7

    width: size
    height: size
    radius: size / 2
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.14)
    border.width: 1
    border.color: Qt.rgba(tint.r, tint.g, tint.b, 0.55)

    AppLogo {
        anchors.fill: parent
        anchors.margins: badge.padding
        color: badge.tint
    }
}
