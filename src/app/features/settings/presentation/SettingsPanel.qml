import QtQuick
import QtQuick.Layouts
import Vorelune

// A rounded card of the profile page holding a column of its own content.
Rectangle {
    id: panel

    property real padding: 16
    default property alias content: column.data

    implicitHeight: column.implicitHeight + 2 * padding
    radius: 16
    color: Theme.surfaceContainerHighest

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: panel.padding
        spacing: 0
    }
}
