import QtQuick
import Vorelune

// One page of a PageStack: its view, loaded with the page's view model and the
// router, and the page transition (fade in while sliding up from 3 % of the
// height below: 280 ms ease-out forward, 240 ms ease-in back).
Item {
    id: slot

    required property int index
    required property real key
    required property url viewUrl
    required property QtObject viewModel
    required property int phase
    required property string location
    property PageStackModel pages

    // 0: off (transparent, 3 % lower), 1: in place. Driven by follow().
    property real progress: 1

    objectName: "page:" + location
    z: index
    visible: phase !== PageStackModel.Covered
    opacity: progress
    transform: Translate { y: (1 - slot.progress) * 0.03 * slot.height }

    NumberAnimation {
        id: enter
        target: slot
        property: "progress"
        from: 0
        to: 1
        duration: 280
        easing.type: Easing.OutCubic
        onFinished: slot.pages.transitionFinished(slot.key)
    }
    NumberAnimation {
        id: leave
        target: slot
        property: "progress"
        to: 0
        duration: 240
        easing.type: Easing.InCubic
        onFinished: slot.pages.transitionFinished(slot.key)
    }

    function follow() {
        if (phase === PageStackModel.Entering) {
            leave.stop()
            enter.restart()
        } else if (phase === PageStackModel.Leaving) {
            enter.stop()
            leave.from = progress
            leave.restart()
        } else {
            enter.stop()
            leave.stop()
            progress = 1
        }
    }
    onPhaseChanged: follow()
    Component.onCompleted: {
        loader.setSource(slot.viewUrl, { model: slot.viewModel, router: slot.pages.router })
        slot.follow()
    }

    Loader {
        id: loader
        anchors.fill: parent
        // The page under an entering one is only a backdrop.
        enabled: slot.phase === PageStackModel.Active || slot.phase === PageStackModel.Entering
        onStatusChanged: {
            if (status === Loader.Error) {
                console.warn("page view could not be loaded:", slot.viewUrl)
            }
        }
    }
}
