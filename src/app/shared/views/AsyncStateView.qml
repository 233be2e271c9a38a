import QtQuick
import QtQuick.Controls
import Vorelune

// Shows an AsyncState: a progress indicator while loading, ErrorView (with
// `retry` when given) on error, `dataView` with the data. A refresh keeps the
// previous data or error on screen (the AsyncState does not go back to
// loading), so a retry that fails again never flashes the indicator.
Item {
    id: view

    property AsyncState value: null
    property Component dataView: null
    property var retry: null

    readonly property int status: value ? value.status : AsyncState.Loading

    objectName: "asyncStateView"

    BusyIndicator {
        objectName: "progress"
        anchors.centerIn: parent
        visible: view.status === AsyncState.Loading
        running: visible
        Accessible.name: Texts.loading
    }
    ErrorView {
        anchors.fill: parent
        visible: view.status === AsyncState.Error
        message: view.value ? view.value.errorMessage : ""
        retry: view.retry
    }
    Loader {
        objectName: "dataLoader"
        anchors.fill: parent
        active: view.status === AsyncState.Data
        sourceComponent: view.dataView
    }
}
