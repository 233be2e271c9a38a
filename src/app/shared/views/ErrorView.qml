import QtQuick
import QtQuick.Layouts
import Vorelune

// A failure as every screen shows it: the error icon, the French message and,
// when `retry` is given (a function), a "Réessayer" button that calls it.
Item {
    id: view

    property string message
    property var retry: null
    // Pages with a fixed background of their own set a colour that reads on it.
    property color messageColor: Theme.bodyMediumColor
    readonly property bool canRetry: typeof retry === "function"

    function runRetry() {
        const action = view.retry
        if (typeof action === "function")
            action()
    }

    objectName: "errorView"
    implicitWidth: column.implicitWidth + 48
    implicitHeight: column.implicitHeight + 48

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: Math.min(implicitWidth, Math.max(0, view.width - 48))
        spacing: 16

        Icon {
            objectName: "errorIcon"
            Layout.alignment: Qt.AlignHCenter
            name: "error"
            size: 48
            color: Theme.errorAccent
        }
        Text {
            objectName: "errorMessage"
            Layout.fillWidth: true
            Layout.maximumWidth: 560
            textFormat: Text.PlainText
            text: view.message
            font: Theme.bodyMedium
            color: view.messageColor
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        FilledButton {
            objectName: "retryButton"
            Layout.alignment: Qt.AlignHCenter
            visible: view.canRetry
            text: Texts.retry
            onClicked: view.runRetry()
        }
    }
}
