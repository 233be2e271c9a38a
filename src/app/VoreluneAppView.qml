import QtQuick
import QtQuick.Controls.Material
import QtQuick.Window
import Vorelune

// The application frame: the window's title and colours, the routed page,
// the development ribbon over it, the window's snack bar, and the dialogs over
// everything.
Item {
    id: root

    required property VoreluneApp app

    anchors.fill: parent

    Material.theme: root.app.darkActive ? Material.Dark : Material.Light
    Material.accent: root.app.accentColor
    Material.primary: root.app.accentColor
    Material.background: root.app.pageBackground
    Material.foreground: Theme.onSurface

    Binding {
        target: root.Window.window
        property: "title"
        value: root.app.title
    }
    Binding {
        target: root.Window.window
        property: "color"
        value: background.color
    }

    Rectangle {
        id: background
        anchors.fill: parent
        color: root.Material.background
        Behavior on color {
            ColorAnimation { duration: root.app.themeAnimationMs }
        }
    }

    // The routed page; an empty box until there is one.
    Item {
        id: page
        objectName: "page"
        anchors.fill: parent

        PageStack {
            anchors.fill: parent
            pages: root.app.routerView ? root.app.routerView.pages : null
        }
    }

    WindowShortcuts {
        shortcuts: root.app.shortcuts
    }

    DevRibbon {
        visible: root.app.devServer
        color: root.app.accentColor
    }

    // The window's snack bar: every message of the app (a failed play
    // command, a playlist not renamed), over whatever page is shown and above
    // what the shell's frame covers at the bottom.
    SnackBar {
        id: windowSnack
        objectName: "windowSnackBar"
        z: 1
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottomMargin: 24 + root.app.snackHost.bottomInset
    }
    Connections {
        target: root.app.snackHost
        function onPosted(message: string, durationMs: int) {
            windowSnack.timeoutMs = durationMs
            windowSnack.show(message)
        }
    }

    // Dialogs over the whole window; they outlive the pages that open them.
    Repeater {
        model: root.app.dialogHost
        delegate: Item {
            id: dialogSlot

            required property url viewUrl
            required property QtObject viewModel

            objectName: "dialogSlot"
            Component.onCompleted: loader.setSource(dialogSlot.viewUrl, { model: dialogSlot.viewModel })

            Loader {
                id: loader
                onStatusChanged: {
                    if (status === Loader.Error) {
                        console.warn("dialog view could not be loaded:", dialogSlot.viewUrl)
                    }
                }
            }
        }
    }
}
