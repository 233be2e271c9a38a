import QtQuick
import QtQuick.Layouts
import Vorelune

// Shuffle, previous, play/pause, next and repeat, evenly spaced.
RowLayout {
    id: controls

    required property FullPlayerModel model

    spacing: 0

    component Slot: Item {
        Layout.fillWidth: true
        implicitHeight: 72
    }

    Slot {
        IconButton {
            objectName: "shuffleButton"
            anchors.centerIn: parent
            enabled: controls.model.modesEnabled
            iconName: "shuffle"
            label: controls.model.shuffleLabel
            iconColor: controls.model.shuffleOn ? Theme.primary : Theme.iconColor
            opacity: enabled ? 1 : 0.4
            onClicked: controls.model.toggleShuffle()
        }
    }
    Slot {
        IconButton {
            objectName: "previousButton"
            anchors.centerIn: parent
            implicitWidth: 56
            implicitHeight: 56
            iconSize: 36
            iconName: "skip_previous"
            label: controls.model.previousLabel
            onClicked: controls.model.skipToPrevious()
        }
    }
    Slot {
        PlayPauseButton {
            objectName: "playPauseButton"
            anchors.centerIn: parent
            diameter: 68
            iconSize: 36
            iconName: controls.model.playPauseIcon
            label: controls.model.playPauseLabel
            onClicked: controls.model.togglePlayPause()
        }
    }
    Slot {
        IconButton {
            objectName: "nextButton"
            anchors.centerIn: parent
            implicitWidth: 56
            implicitHeight: 56
            iconSize: 36
            iconName: "skip_next"
            label: controls.model.nextLabel
            onClicked: controls.model.skipToNext()
        }
    }
    Slot {
        IconButton {
            objectName: "repeatButton"
            anchors.centerIn: parent
            enabled: controls.model.modesEnabled
            iconName: controls.model.repeatIcon
            label: controls.model.repeatLabel
            iconColor: controls.model.repeatActive ? Theme.primary : Theme.iconColor
            opacity: !enabled ? 0.4 : (controls.model.repeatActive ? 1 : 0.6)
            onClicked: controls.model.cycleRepeat()
        }
    }
}
