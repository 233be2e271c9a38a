import QtQuick
import Vorelune

// Shows one navigator's pages (a PageStackModel): the top page, and during a
// transition the page it covers or reveals. Pages under the top one stay
// alive but hidden.
Item {
    id: stack

    property PageStackModel pages: null

    Repeater {
        model: stack.pages
        delegate: PageSlot {
            width: stack.width
            height: stack.height
            stack: stack.pages
        }
    }
}
