pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vorelune

// The three theme chips; `choices` are the view model's {mode, label, icon}
// entries, and the chip of `selectedMode` is shown selected.
Flow {
    id: selector

    property var choices: []
    property string selectedMode

    signal chosen(string mode)

    spacing: 8

    Repeater {
        model: selector.choices
        delegate: AbstractButton {
            id: chip

            required property var modelData

            objectName: "themeChip:" + chip.modelData.mode
            text: chip.modelData.label
            checked: chip.modelData.mode === selector.selectedMode
            leftPadding: 10
            rightPadding: 14
            topPadding: 6
            bottomPadding: 6
            Accessible.role: Accessible.RadioButton
            Accessible.name: text
            Accessible.checkable: true
            Accessible.checked: checked
            onClicked: selector.chosen(chip.modelData.mode)

            contentItem: RowLayout {
                spacing: 8
                Icon {
                    name: chip.modelData.icon
                    size: 18
                    color: chip.checked ? Theme.primary : Theme.iconColor
                }
                Text {
                    textFormat: Text.PlainText
                    text: chip.text
                    font.family: Theme.bodyMedium.family
                    font.pixelSize: 14
                    font.weight: Font.Medium
                    color: Theme.onSurface
                }
            }
            background: Rectangle {
                implicitHeight: 32
                radius: 8
                color: chip.checked ? Theme.tonalButtonFill : "transparent"
                border.width: chip.checked && !chip.visualFocus ? 0 : 1
                border.color: chip.visualFocus ? Theme.primary : Theme.outlinedButtonBorder
            }
        }
    }
}
