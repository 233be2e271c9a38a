import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vorelune

// The volume of both players: the icon mutes and unmutes, the slider sets the
// level, and the wheel anywhere over the control moves it by steps.
RowLayout {
    id: control

    required property VolumeControlModel model
    property real sliderWidth: 120

    spacing: 0

    IconButton {
        objectName: "volumeMute"
        iconName: control.model.iconName
        label: control.model.muteLabel
        onClicked: control.model.toggleMute()
    }
    Slider {
        id: slider
        objectName: "volumeSlider"
        Layout.preferredWidth: control.sliderWidth
        from: 0
        to: 100
        stepSize: 1
        value: control.model.muted ? 0 : control.model.level
        Accessible.name: control.model.sliderLabel
        Accessible.description: control.model.levelText
        onMoved: control.model.setLevel(Math.round(value))
    }

    WheelHandler {
        objectName: "volumeWheel"
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        onWheel: event => control.model.wheel(event.angleDelta.y)
    }
}
