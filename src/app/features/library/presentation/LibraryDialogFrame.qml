pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vorelune

// The look every library dialog shares: centred over the window, the
// dialog background, a heading title. Each dialog tells its model when it
// closes: dismissing gives nothing.
Dialog {
    id: dialog

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    // The overlay is outside the root view: its colours are not inherited there.
    Material.accent: Theme.primary
    Material.foreground: Theme.onSurface
    Component.onCompleted: dialog.open()

    background: Rectangle {
        color: Theme.menuBackground
        radius: 20
        border.color: Theme.menuBorder
    }
    header: Text {
        textFormat: Text.PlainText
        text: dialog.title
        font: Theme.headlineSmall
        color: Theme.headlineSmallColor
        padding: 24
        bottomPadding: 0
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
}
