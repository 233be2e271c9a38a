import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vorelune

// The login page's server section: the address the sign-in goes to, and the
// field to change it behind a check box.
Rectangle {
    id: card

    required property LoginScreenModel model
    property color dimText: Qt.rgba(1, 1, 1, 0.7)

    implicitHeight: rows.implicitHeight + 16
    color: Qt.rgba(1, 1, 1, 0.04)
    border.width: 1
    border.color: Qt.rgba(1, 1, 1, 0.12)
    radius: 12

    ColumnLayout {
        id: rows
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 8
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Icon {
                name: "dns"
                size: 20
                color: Theme.primary
            }
            Text {
                objectName: "serverLabel"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: card.model.serverLabel
                font: Theme.bodyMedium
                color: card.dimText
                elide: Text.ElideMiddle
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        CheckBox {
            id: changeServerBox
            objectName: "changeServerBox"
            Layout.topMargin: 4
            Layout.leftMargin: -6
            topPadding: 0
            bottomPadding: 0
            text: card.model.changeServerLabel
            checked: card.model.changeServer
            Material.foreground: "white"
            Accessible.name: text
            onToggled: card.model.changeServer = checked

            // Drawn with our own check mark in the theme's colours.
            indicator: Rectangle {
                x: changeServerBox.leftPadding
                y: changeServerBox.topPadding
                   + (changeServerBox.availableHeight - height) / 2
                implicitWidth: 18
                implicitHeight: 18
                radius: 3
                color: changeServerBox.checked ? Theme.primary : "transparent"
                border.width: 2
                border.color: changeServerBox.checked ? Theme.primary : Qt.rgba(1, 1, 1, 0.7)

                Icon {
                    anchors.centerIn: parent
                    visible: changeServerBox.checked
                    name: "check"
                    size: 16
                    color: Theme.onPrimary
                }
            }
            // The style's label, as plain text.
            contentItem: Text {
                leftPadding: changeServerBox.indicator.width + changeServerBox.spacing
                textFormat: Text.PlainText
                text: changeServerBox.text
                font: changeServerBox.font
                color: changeServerBox.enabled ? changeServerBox.Material.foreground
                                               : changeServerBox.Material.hintTextColor
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
            }
        }
        TextField {
            objectName: "serverField"
            Layout.fillWidth: true
            Layout.topMargin: 8
            Layout.bottomMargin: 4
            visible: card.model.changeServer
            leftPadding: 12
            rightPadding: 12
            topPadding: 10
            bottomPadding: 10
            verticalAlignment: TextInput.AlignVCenter
            text: card.model.serverText
            placeholderText: card.model.serverFieldHint
            inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoPredictiveText
                              | Qt.ImhNoAutoUppercase
            color: "white"
            placeholderTextColor: card.dimText
            Accessible.name: card.model.serverFieldLabel
            onTextEdited: card.model.serverText = text

            background: Rectangle {
                implicitHeight: 40
                color: "transparent"
                radius: 4
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.3)
            }

            Text {
                // The outlined field's label, sitting on its border.
                x: 8
                y: -height / 2
                leftPadding: 4
                rightPadding: 4
                textFormat: Text.PlainText
                text: card.model.serverFieldLabel
                font.pixelSize: 11
                color: card.dimText
                Accessible.ignored: true

                Rectangle {
                    z: -1
                    anchors.fill: parent
                    color: "#111A27"  // the card over the page
                }
            }
        }
    }
}
