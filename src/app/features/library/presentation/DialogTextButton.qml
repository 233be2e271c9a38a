pragma ComponentBehavior: Bound
import QtQuick
import Vorelune

// A text button of a dialog's button row.
FlatButton {
    font.capitalization: Font.MixedCase
}
