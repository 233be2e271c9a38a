import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vorelune

// The page of "/login": the browser sign-in with its progress and error, and
// the server the sign-in goes to. Dark in either theme.
Rectangle {
    id: page

    required property LoginScreenModel model
    required property AppRouter router

    readonly property color dimText: Qt.rgba(1, 1, 1, 0.7)

    color: "#07101E"

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 48)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: column
            x: (scroller.width - width) / 2
            y: Math.max(24, (scroller.height - implicitHeight) / 2)
            width: Math.min(420, Math.max(0, scroller.width - 48))
            spacing: 0

            AppLogo {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 120
                Layout.preferredHeight: 120
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 24
                textFormat: Text.PlainText
                text: page.model.title
                font.family: Theme.headlineSmall.family
                font.pixelSize: Theme.headlineSmall.pixelSize
                font.weight: Font.Bold
                color: "white"
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                Layout.fillWidth: true
                Layout.topMargin: 12
                textFormat: Text.PlainText
                text: page.model.subtitle
                font: Theme.bodyMedium
                color: page.dimText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            FilledButton {
                id: signIn
                objectName: "signInButton"
                Layout.fillWidth: true
                Layout.topMargin: 32
                topPadding: 16
                bottomPadding: 16
                enabled: !page.model.busy
                text: page.model.buttonText
                onClicked: page.model.startSso()

                // Centred between two fillers: the spinner or the icon, then the text.
                contentItem: RowLayout {
                    spacing: 10

                    Item {
                        Layout.fillWidth: true
                    }
                    BusyIndicator {
                        objectName: "signInProgress"
                        Layout.preferredWidth: 18
                        Layout.preferredHeight: 18
                        visible: page.model.busy
                        running: visible
                        padding: 0
                        Material.accent: Theme.onPrimary
                        Accessible.ignored: true
                    }
                    Icon {
                        objectName: "signInIcon"
                        visible: !page.model.busy
                        name: "person_pin"
                        size: 20
                        color: Theme.onPrimary
                    }
                    Text {
                        Layout.maximumWidth: signIn.availableWidth - 30
                        textFormat: Text.PlainText
                        text: signIn.text
                        font: signIn.font
                        color: Theme.onPrimary
                        elide: Text.ElideRight
                        Accessible.ignored: true
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                }
            }
            Text {
                objectName: "signInError"
                Layout.fillWidth: true
                Layout.topMargin: 12
                visible: page.model.error.length > 0
                textFormat: Text.PlainText
                text: page.model.error
                font: Theme.bodyMedium
                color: Theme.errorAccent
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
            LoginServerCard {
                Layout.fillWidth: true
                Layout.topMargin: 24
                model: page.model
                dimText: page.dimText
            }
            FlatButton {
                objectName: "backButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                text: page.model.backLabel
                font.capitalization: Font.MixedCase
                Material.foreground: Theme.primary
                Accessible.name: text
                onClicked: page.model.back()
            }
        }
    }
}
