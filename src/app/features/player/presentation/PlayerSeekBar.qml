import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vorelune

// Position, buffered part and total of the current item, with a thumb to drag;
// a tap or a drag seeks when released. The only part of the page that follows
// the position. The position arrives up to every 16 ms; the bar moves in whole
// pixels of its track, so the window redraws only when something visibly moved
// (the time labels' text changes once a second).
ColumnLayout {
    id: seekBar

    required property FullPlayerModel model
    // Milliseconds per pixel of the bar.
    readonly property real step: slider.to / Math.max(1, slider.availableWidth)

    function snapped(ms: real): real {
        return Math.min(slider.to, Math.round(ms / seekBar.step) * seekBar.step)
    }

    spacing: 0

    Slider {
        id: slider
        objectName: "seekSlider"
        Layout.fillWidth: true
        from: 0
        to: Math.max(1, seekBar.model.duration)
        live: true
        Accessible.name: seekBar.model.seekBarLabel
        onPressedChanged: {
            if (!pressed)
                seekBar.model.seek(value)
        }

        // Follows playback except while the thumb is held.
        Binding on value {
            when: !slider.pressed
            value: seekBar.snapped(seekBar.model.position)
            restoreMode: Binding.RestoreNone
        }

        background: Item {
            x: slider.leftPadding
            y: slider.topPadding + slider.availableHeight / 2 - height / 2
            implicitWidth: 200
            implicitHeight: 4
            width: slider.availableWidth
            height: 4

            Rectangle {
                anchors.fill: parent
                radius: 2
                color: Theme.sliderInactive
            }
            Rectangle {
                objectName: "seekBuffered"
                height: parent.height
                radius: 2
                width: Math.round(parent.width * Math.min(1, seekBar.model.bufferedPosition / slider.to))
                color: Theme.sliderOverlay
            }
            Rectangle {
                height: parent.height
                radius: 2
                width: slider.visualPosition * parent.width
                color: Theme.sliderActive
            }
        }
        handle: Rectangle {
            x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
            y: slider.topPadding + slider.availableHeight / 2 - height / 2
            implicitWidth: 14
            implicitHeight: 14
            radius: 7
            color: Theme.sliderActive
        }
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: slider.leftPadding
        Layout.rightMargin: slider.rightPadding
        Text {
            objectName: "positionLabel"
            textFormat: Text.PlainText
            text: seekBar.model.positionText
            font: Theme.bodySmall
            color: Theme.bodySmallColor
            Accessible.name: text
        }
        Item {
            Layout.fillWidth: true
        }
        Text {
            objectName: "durationLabel"
            textFormat: Text.PlainText
            text: seekBar.model.durationText
            font: Theme.bodySmall
            color: Theme.bodySmallColor
            Accessible.name: text
        }
    }
}
