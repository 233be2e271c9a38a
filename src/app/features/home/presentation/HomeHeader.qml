import QtQuick
import QtQuick.Layouts
import Vorelune

// "Bonjour", the prompt, and the search and profile buttons.
RowLayout {
    id: header

    required property HomeScreenModel screen

    spacing: 10

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 4

        Text {
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: header.screen.greeting
            font: Theme.headlineMedium
            color: Theme.headlineMediumColor
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: header.screen.prompt
            font: Theme.bodyMedium
            color: Theme.bodyMediumColor
            wrapMode: Text.Wrap
        }
    }
    IconButton {
        objectName: "homeSearch"
        Layout.alignment: Qt.AlignTop
        iconName: "search"
        label: header.screen.searchLabel
        iconColor: Theme.primary
        background: Rectangle {
            radius: width / 2
            color: Theme.tonalButtonFill
        }
        onClicked: header.screen.openSearch()
    }
    IconButton {
        objectName: "homeProfile"
        Layout.alignment: Qt.AlignTop
        iconName: "person"
        label: header.screen.profileLabel
        iconColor: Theme.primary
        background: Rectangle {
            radius: width / 2
            color: Theme.tonalButtonFill
        }
        onClicked: header.screen.openProfile()
    }
}
