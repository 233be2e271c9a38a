import QtQuick
import Vorelune

// The heading above a panel of the profile page.
Text {
    textFormat: Text.PlainText
    font: Theme.titleLarge
    color: Theme.titleLargeColor
    elide: Text.ElideRight
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
