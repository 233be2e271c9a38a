import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vorelune

// The program's version, and signing out (or in).
SettingsPanel {
    id: panel

    required property SettingsScreenModel model

    RowLayout {
        Layout.fillWidth: true
        spacing: 16

        Icon {
            name: "info"
            color: Theme.listIconColor
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Text {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: panel.model.appName
                font: Theme.titleMedium
                color: Theme.titleMediumColor
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "versionText"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: panel.model.versionText
                font: Theme.bodySmall
                color: Theme.bodySmallColor
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    Button {
        id: logoutButton
        objectName: "logoutButton"
        Layout.topMargin: 8
        visible: panel.model.signedIn
        text: panel.model.logoutLabel
        leftPadding: 16
        rightPadding: 20
        Accessible.name: text
        onClicked: panel.model._logout()

        contentItem: RowLayout {
            spacing: 8
            Icon {
                name: "logout"
                size: 18
                color: Theme.primary
            }
            Text {
                textFormat: Text.PlainText
                text: logoutButton.text
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: Theme.primary
            }
        }
        background: Rectangle {
            implicitHeight: 40
            radius: Theme.outlinedButtonRadius
            color: logoutButton.down ? Theme.tonalButtonPressedFill : "transparent"
            border.width: logoutButton.visualFocus ? 2 : 1
            border.color: logoutButton.visualFocus ? Theme.primary : Theme.outlinedButtonBorder
        }
    }
    FilledButton {
        objectName: "signInButton"
        Layout.topMargin: 8
        visible: !panel.model.signedIn
        text: panel.model.signInLabel
        onClicked: panel.model.signIn()
    }
}
