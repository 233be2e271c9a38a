pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes
import Vorelune

// One of our vector icons (see IconLibrary for the names), drawn in `color`
// at `size`; `filled` picks the filled form where the icon has one.
// Decorative: the control around it carries the accessible name.
Item {
    id: icon

    property string name
    property bool filled: false
    property color color: Theme.iconColor
    property real size: 24

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true
    // Multisampled so that curves are smooth under the OpenGL backend too.
    layer.enabled: true
    layer.samples: 4
    layer.smooth: true

    Item {
        width: 24
        height: 24
        transform: Scale {
            xScale: icon.width / 24
            yScale: icon.height / 24
        }

        Repeater {
            model: Icons.parts(icon.name, icon.filled)
            delegate: Shape {
                id: part
                // One part of IconLibrary.parts(): plain data, not an object.
                required property var modelData
                anchors.fill: parent
                ShapePath {
                    strokeColor: part.modelData.stroke ? icon.color : "transparent"
                    strokeWidth: part.modelData.stroke ? part.modelData.width : -1
                    fillColor: part.modelData.fill ? icon.color : "transparent"
                    fillRule: part.modelData.evenOdd ? ShapePath.OddEvenFill : ShapePath.WindingFill
                    capStyle: ShapePath.RoundCap
                    joinStyle: ShapePath.RoundJoin
                    PathSvg { path: part.modelData.d }
                }
            }
        }
    }
}
