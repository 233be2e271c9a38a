import QtQuick
import Vorelune

// A route whose screen is still to come: its title in a top bar.
Item {
    id: page

    required property var model
    required property var router

    TopBar {
        title: page.model.title
        router: page.router
    }
}
