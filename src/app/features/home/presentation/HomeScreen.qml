import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vorelune

// "/home": greeting, then the featured and recent tracks, the quick actions
// and the albums to discover; or the loading, failed or empty body. Pulling
// the page down fetches both lists again.
Item {
    id: page

    required property HomeScreenModel model
    required property AppRouter router

    readonly property real windowWidth: Window.width

    Flickable {
        id: scroller
        objectName: "homeScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.implicitHeight + content.y + 24
        // Vertical even when the page is short, so that it can always be pulled.
        flickableDirection: Flickable.VerticalFlick
        clip: true
        ScrollBar.vertical: ScrollBar {}
        onDragEnded: {
            if (verticalOvershoot < -pullIndicator.threshold)
                page.model.pull()
        }

        ColumnLayout {
            id: content
            x: (scroller.width - width) / 2
            y: page.model.pulling ? 72 : 24
            width: Math.max(0, Math.min(1180, scroller.width - 40))
            spacing: 24

            HomeHeader {
                Layout.fillWidth: true
                screen: page.model
            }

            Item {
                objectName: "homeLoading"
                Layout.fillWidth: true
                Layout.preferredHeight: 360
                visible: page.model.body === HomeScreenModel.Loading

                BusyIndicator {
                    anchors.centerIn: parent
                    running: parent.visible
                    Accessible.name: Texts.loading
                }
            }

            ColumnLayout {
                objectName: "homeError"
                Layout.fillWidth: true
                Layout.topMargin: 48
                visible: page.model.body === HomeScreenModel.Failed
                spacing: 14

                Icon {
                    Layout.alignment: Qt.AlignHCenter
                    name: "cloud_off"
                    size: 48
                    color: Theme.errorAccent
                }
                Text {
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: page.model.errorText
                    font: Theme.bodyMedium
                    color: Theme.bodyMediumColor
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
                TonalButton {
                    objectName: "homeRetry"
                    Layout.alignment: Qt.AlignHCenter
                    text: page.model.retryLabel
                    onClicked: page.model.retry()
                }
            }

            Item {
                objectName: "homeEmpty"
                Layout.fillWidth: true
                Layout.preferredHeight: 360
                visible: page.model.body === HomeScreenModel.Empty

                Text {
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, parent.width)
                    textFormat: Text.PlainText
                    text: page.model.emptyText
                    font: Theme.bodyMedium
                    color: Theme.bodyMediumColor
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            HomeContent {
                Layout.fillWidth: true
                visible: page.model.body === HomeScreenModel.Content
                screen: page.model
                sideBySide: page.model.sideBySide(page.windowWidth)
            }
        }
    }

    BusyIndicator {
        id: pullIndicator

        readonly property real threshold: 72

        objectName: "pullIndicator"
        anchors.top: parent.top
        anchors.topMargin: 16
        anchors.horizontalCenter: parent.horizontalCenter
        width: 40
        height: 40
        running: page.model.pulling
        visible: running
        Accessible.name: Texts.loading
    }
}
