import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vorelune

// One row of the profile page's shortcuts: icon, label and a chevron; the
// whole row acts.
AbstractButton {
    id: row

    property string iconName

    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
    implicitHeight: Math.max(56, contentItem.implicitHeight + topPadding + bottomPadding)
    leftPadding: 16
    rightPadding: 12
    topPadding: 8
    bottomPadding: 8
    Accessible.role: Accessible.Button
    Accessible.name: text

    contentItem: RowLayout {
        spacing: 16

        Icon {
            name: row.iconName
            color: Theme.listIconColor
        }
        Text {
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: row.text
            font: Theme.titleMedium
            color: Theme.titleMediumColor
            elide: Text.ElideRight
        }
        Icon {
            name: "chevron_right"
            color: Theme.listIconColor
        }
    }
    background: Rectangle {
        radius: 16
        color: Theme.onSurface
        opacity: row.down ? 0.12 : (row.hovered || row.visualFocus ? 0.06 : 0)
    }
}
