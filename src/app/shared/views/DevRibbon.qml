import QtQuick

// A diagonal band across the top-start corner marking a development server.
Item {
    id: ribbon

    property color color
    readonly property string label: "DEV"

    objectName: "devRibbon"
    width: 96
    height: 96
    clip: true
    z: 1000
    anchors.top: parent.top
    anchors.left: parent.left
    LayoutMirroring.enabled: Application.layoutDirection === Qt.RightToLeft

    Accessible.role: Accessible.StaticText
    Accessible.name: label

    Rectangle {
        width: 140
        height: 22
        x: -34
        y: 18
        rotation: -45
        color: ribbon.color
        antialiasing: true

        Text {
            anchors.centerIn: parent
            textFormat: Text.PlainText
            text: ribbon.label
            color: "black"
            font.weight: 700
            font.pixelSize: 12
            font.letterSpacing: 1.0
        }
    }
}
