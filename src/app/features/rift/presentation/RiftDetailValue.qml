import QtQuick
import QtQuick.Layouts
import Vorelune

// A detail of the session, named for assistive technology by its label.
Text {
    required property string label

    Layout.fillWidth: true
    textFormat: Text.PlainText
    font: Theme.titleMedium
    color: Theme.onSurface
    elide: Text.ElideRight
    Accessible.role: Accessible.StaticText
    Accessible.name: label + " : " + text
}
