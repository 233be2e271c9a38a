import QtQuick
import QtQuick.Controls
import Vorelune

// The indicator at the top of a list while a pull to refresh waits for the
// new value. A list is pulled when dragged down past `threshold`.
BusyIndicator {
    readonly property real threshold: 72

    objectName: "pullIndicator"
    anchors.top: parent.top
    anchors.topMargin: 8
    anchors.horizontalCenter: parent.horizontalCenter
    width: 40
    height: 40
    visible: running
    Accessible.name: Texts.loading
}
