pragma ComponentBehavior: Bound
import QtQuick
import Vorelune

// The lyrics of one track: synchronised lines that follow playback, or a
// plain list, behind the common loading and error states.
Item {
    id: view

    required property LyricsViewModel model

    objectName: "lyricsView"
    anchors.fill: parent

    AsyncStateView {
        anchors.fill: parent
        value: view.model.state
        retry: () => view.model.retry()
        dataView: Component {
            Item {
                Text {
                    objectName: "lyricsUnavailable"
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, parent.width - 32)
                    visible: view.model.content === LyricsViewModel.Unavailable
                    text: view.model.unavailableText
                    font: Theme.bodyMedium
                    color: Theme.bodyMediumColor
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Loader {
                    anchors.fill: parent
                    active: view.model.content === LyricsViewModel.Synced
                    sourceComponent: LyricsSyncedList {
                        lyrics: view.model
                    }
                }
                Loader {
                    anchors.fill: parent
                    active: view.model.content === LyricsViewModel.Plain
                    sourceComponent: LyricsPlainList {
                        lines: view.model.lines
                    }
                }
            }
        }
    }
}
