pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Vorelune

// The indicator of a list pulled down past its top; `list` calls `pulled`
// when it is let go far enough.
BusyIndicator {
    id: indicator

    property Flickable list: null
    property bool busy: false
    readonly property real pulledBy: list ? Math.max(0, list.originY - list.contentY) : 0

    signal pulled()

    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    y: 8
    width: 36
    height: 36
    visible: busy || pulledBy > 16
    running: visible
    Accessible.name: Texts.loading

    Connections {
        target: indicator.list
        function onDragEnded() {
            if (indicator.pulledBy > 64 && !indicator.busy)
                indicator.pulled()
        }
    }
}
