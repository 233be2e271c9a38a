pragma ComponentBehavior: Bound
import QtQuick
import Vorelune

// The lyrics of one track: synchronised lines that follow playback, or a
// plain list, behind the common loading and error states.
Item {
    id: view

    required property LyricsViewModel model

    readonly property bool hasData: view.model.state.status === AsyncState.Data

    objectName: "lyricsView"
    anchors.fill: parent

    // Loading and error; the data is shown below, by content.
    AsyncStateView {
        anchors.fill: parent
        value: view.model.state
        retry: () => view.model.retry()
    }

    Text {
        objectName: "lyricsUnavailable"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 32)
        visible: view.hasData && view.model.content === LyricsViewModel.Unavailable
        textFormat: Text.PlainText
        text: view.model.unavailableText
        font: Theme.bodyMedium
        color: Theme.bodyMediumColor
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    // At most one list, made afresh for each lyrics value (a new synchronised
    // list starts at the top with no line active). Repeaters rather than
    // Loaders: this Qt's Loader cannot create components bound to this file.
    Repeater {
        model: view.hasData && view.model.content === LyricsViewModel.Synced ? 1 : 0
        delegate: LyricsSyncedList {
            width: view.width
            height: view.height
            lyrics: view.model
        }
    }
    Repeater {
        model: view.hasData && view.model.content === LyricsViewModel.Plain ? 1 : 0
        delegate: LyricsPlainList {
            width: view.width
            height: view.height
            lines: view.model.lines
        }
    }
}
