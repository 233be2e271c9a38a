import QtQuick
import Vorelune

// A route whose screen is still to come: its title in a top bar.
Item {
    id: page

    required property PlaceholderPageModel model
    required property AppRouter router

    TopBar {
        title: page.model.title
        router: page.router
    }
}
