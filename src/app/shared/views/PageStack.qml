pragma ComponentBehavior: Bound
import QtQuick
import Vorelune

// Shows one navigator's pages (a PageStackModel): the top page, and during a
// transition the page it covers or reveals. Pages under the top one stay
// alive but hidden.
Item {
    id: root

    property PageStackModel pages: null

    Repeater {
        model: root.pages
        delegate: PageSlot {
            width: root.width
            height: root.height
            pages: root.pages
        }
    }
}
