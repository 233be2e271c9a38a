import QtQuick
import Vorelune

// The name of a detail of the session, in the left column.
Text {
    font: Theme.bodyMedium
    color: Theme.bodyMediumColor
    Accessible.ignored: true
}
