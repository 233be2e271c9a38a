import QtQuick

// The application logo in one colour.
Image {
    id: logo

    property color color: "#A78BFA"

    source: "image://tinted/logo/" + String(color).slice(1)
    fillMode: Image.PreserveAspectFit
    smooth: true
    mipmap: true
    Accessible.role: Accessible.Graphic
    Accessible.name: "Vorelune"
}
