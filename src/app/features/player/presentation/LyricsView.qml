import QtQuick
import Vorelune

// The lyrics of one track: synchronised lines that follow playback, or a
// plain list.
Item {
    id: view

    required property LyricsViewModel model
}
