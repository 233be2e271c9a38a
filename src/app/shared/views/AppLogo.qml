import QtQuick
import Vorelune

// The application logo in one colour.
Image {
    id: logo

    property color color: Theme.primary

    source: "image://tinted/logo/" + String(color).slice(1)
    fillMode: Image.PreserveAspectFit
    smooth: true
    mipmap: true
    // Kept out of Qt's process-wide pixmap cache: its entries are never freed
    // before the process ends (leak checkers report them), and tinting the
    // logo again for the few places it shows costs next to nothing.
    cache: false
    Accessible.role: Accessible.Graphic
    Accessible.name: "Vorelune"
}
