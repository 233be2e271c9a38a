pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls

// A text button of a dialog's button row.
Button {
    flat: true
    font.capitalization: Font.MixedCase
    Accessible.name: text
}
