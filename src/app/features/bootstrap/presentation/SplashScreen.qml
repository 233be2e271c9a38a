import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vorelune

// The page of "/": the logo while the bootstrap document loads, the failure
// with its way out, and nothing once the document is there (the view model
// moves on to "/home").
Rectangle {
    id: page

    required property SplashScreenModel model
    required property AppRouter router

    readonly property color brand: "#A78BFA"

    color: "#07101E"

    ColumnLayout {
        objectName: "splashLoading"
        anchors.centerIn: parent
        visible: page.model.status === SplashScreenModel.Loading
        spacing: 0

        LogoBadge {
            Layout.alignment: Qt.AlignHCenter
            size: 96
            padding: 20
            tint: page.brand
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 24
            textFormat: Text.PlainText
            text: Texts.appName
            color: page.brand
            font.pixelSize: 28
            font.weight: Font.Bold
            font.letterSpacing: -0.4
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 28
            running: parent.visible
            Material.accent: page.brand
            Accessible.name: Texts.loading
        }
    }

    ColumnLayout {
        objectName: "splashError"
        anchors.centerIn: parent
        width: Math.min(parent.width, 560)
        visible: page.model.status === SplashScreenModel.Error
        spacing: 12

        ErrorView {
            Layout.fillWidth: true
            message: page.model.errorMessage
            // The page stays dark in the light theme too.
            messageColor: Theme.splashText
            retry: function () { page.model.retry() }
        }
        TonalButton {
            objectName: "offlineButton"
            Layout.alignment: Qt.AlignHCenter
            visible: page.model.offerOffline
            text: page.model.offlineLabel
            onClicked: page.model.continueOffline()
        }
        FilledButton {
            objectName: "signInButton"
            Layout.alignment: Qt.AlignHCenter
            visible: page.model.offerSignIn
            text: page.model.signInLabel
            onClicked: page.model.signIn()
        }
    }

    UpdateDialog {
        model: page.model
    }
}
