import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import Vorelune

// The card at the top of the profile page: the person badge and its two lines.
Rectangle {
    id: header

    property string title
    property string subtitle

    implicitHeight: row.implicitHeight + 40
    radius: 16
    color: Theme.surfaceContainerHighest

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 20
        spacing: 16

        Item {
            objectName: "profileBadge"
            Layout.preferredWidth: 72
            Layout.preferredHeight: 72

            Shape {
                anchors.fill: parent
                // Multisampled so that the circle's edge is smooth.
                layer.enabled: true
                layer.samples: 4
                ShapePath {
                    strokeWidth: -1
                    fillGradient: LinearGradient {
                        x1: 0
                        y1: 0
                        x2: 72
                        y2: 72
                        GradientStop { position: 0; color: Theme.primary }
                        GradientStop { position: 1; color: "#304E78" }
                    }
                    PathAngleArc {
                        centerX: 36
                        centerY: 36
                        radiusX: 36
                        radiusY: 36
                        startAngle: 0
                        sweepAngle: 360
                    }
                }
            }
            Icon {
                anchors.centerIn: parent
                name: "person"
                size: 36
                color: Theme.onPrimary
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4

            Text {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: header.title
                font: Theme.titleLarge
                color: Theme.titleLargeColor
                elide: Text.ElideRight
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: header.subtitle
                font: Theme.bodyMedium
                color: Theme.bodyMediumColor
                wrapMode: Text.Wrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
