pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Vorelune

// Timed lyrics: the line being sung stands out and is scrolled into view each
// time the view model moves it on. Rows ignore taps: the lyrics never seek.
ListView {
    id: list

    required property LyricsViewModel lyrics

    // How far the list can scroll, from its top padding to its bottom one.
    readonly property real maxOffset: Math.max(0, contentHeight + topMargin + bottomMargin - height)
    // The offset of the view from the top of its content, padding included.
    readonly property real offset: contentY - originY + topMargin

    function scrollTo(index: int) {
        // Nothing to do before the list has a size to scroll in.
        if (height <= 0)
            return
        const target = list.lyrics.scrollOffsetFor(index, maxOffset)
        if (target < 0)
            return
        scroll.stop()
        scroll.from = contentY
        scroll.to = originY - topMargin + target
        scroll.start()
    }

    objectName: "lyricsSyncedList"
    clip: true
    topMargin: 16
    bottomMargin: 16
    boundsBehavior: Flickable.StopAtBounds
    model: list.lyrics.lines
    ScrollBar.vertical: ScrollBar {}

    delegate: LyricsSyncedLine {
        width: ListView.view.width
    }

    Connections {
        target: list.lyrics
        function onActiveIndexChanged() {
            list.scrollTo(list.lyrics.activeIndex)
        }
    }

    NumberAnimation {
        id: scroll
        target: list
        property: "contentY"
        duration: 300
        easing.type: Easing.OutCubic
    }
}
