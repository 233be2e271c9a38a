pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vorelune

// The track search: the field in the app bar, the results below.
Item {
    id: page

    required property SearchScreenModel model
    required property AppRouter router

    RowLayout {
        id: bar
        objectName: "searchBar"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: 56
        anchors.leftMargin: back.visible ? 4 : 16
        anchors.rightMargin: 8
        spacing: 4

        IconButton {
            id: back
            objectName: "backButton"
            visible: page.router.canPop
            iconName: "arrow_back"
            label: Texts.back
            iconColor: Theme.topBarForeground
            onClicked: page.router.pop()
        }
        TextField {
            id: field
            objectName: "searchField"
            Layout.fillWidth: true
            // Not focused on its own: the keyboard is the user's to give.
            focus: false
            text: page.model.fieldText
            placeholderText: page.model.hint
            placeholderTextColor: Theme.fieldHint
            color: Theme.onSurface
            font: Theme.titleMedium
            selectByMouse: true
            background: null
            Accessible.name: page.model.hint
            onTextEdited: page.model.setFieldText(text)
            // Unless the search shortcut asks for the keyboard.
            Component.onCompleted: {
                if (page.model.takeFocusRequest()) {
                    field.forceActiveFocus()
                }
            }
            Connections {
                target: page.model
                function onFocusFieldRequested() {
                    if (page.model.takeFocusRequest()) {
                        field.forceActiveFocus()
                    }
                }
            }
        }
        IconButton {
            objectName: "clearButton"
            visible: page.model.hasQuery
            iconName: "close"
            label: page.model.clearLabel
            iconColor: Theme.topBarForeground
            onClicked: page.model.clear()
        }
    }

    Item {
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        Text {
            objectName: "searchPrompt"
            anchors.centerIn: parent
            visible: !page.model.hasQuery
            textFormat: Text.PlainText
            text: page.model.promptText
            color: Theme.bodyMediumColor
            font: Theme.bodyMedium
            Accessible.name: text
        }
        AsyncStateView {
            anchors.fill: parent
            visible: page.model.hasQuery
            value: page.model.results
        }
        Text {
            objectName: "noResult"
            anchors.centerIn: parent
            visible: page.model.hasQuery && page.model.emptyResult
            textFormat: Text.PlainText
            text: page.model.noResultText
            color: Theme.bodyMediumColor
            font: Theme.bodyMedium
            Accessible.name: text
        }
        TrackList {
            objectName: "searchResults"
            anchors.fill: parent
            visible: page.model.hasQuery && page.model.results.hasData && !page.model.emptyResult
            model: page.model.tracks
            boundsBehavior: Flickable.StopAtBounds
            onPlayRequested: index => page.model.play(index)
            onMenuRequested: (index, position) => page.model.openMenu(index, position.x, position.y)
        }
    }
}
