import QtQuick
import Vorelune

// The name of a detail of the session, in the left column.
Text {
    textFormat: Text.PlainText
    font: Theme.bodyMedium
    color: Theme.bodyMediumColor
    Accessible.ignored: true
}
