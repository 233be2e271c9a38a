import QtQuick
import Vorelune

// A short message at the bottom of a page, gone after a few seconds.
Rectangle {
    id: bar

    property int timeoutMs: 4000

    function show(message) {
        label.text = message
        bar.visible = true
        hideTimer.restart()
    }

    objectName: "snackBar"
    visible: false
    width: Math.min(label.implicitWidth + 32, parent ? parent.width - 32 : 560)
    height: label.implicitHeight + 24
    radius: 10
    color: Theme.snackBarBackground

    Text {
        id: label
        textFormat: Text.PlainText
        anchors.fill: parent
        anchors.margins: 12
        color: Theme.snackBarText
        font: Theme.bodyMedium
        wrapMode: Text.Wrap
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }
    Timer {
        id: hideTimer
        interval: bar.timeoutMs
        onTriggered: bar.visible = false
    }
}
