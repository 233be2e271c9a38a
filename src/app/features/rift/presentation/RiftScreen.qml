import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vorelune

// The Rift tab: the shared listening session followed, or a way to join one.
Item {
    id: page

    required property RiftScreenModel model
    required property AppRouter router

    TopBar {
        id: bar
        title: page.model.title
        router: page.router
    }

    Flickable {
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: column.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: column
            y: 24
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(520, page.width - 48)
            spacing: 0

            Icon {
                objectName: "riftIcon"
                Layout.alignment: Qt.AlignHCenter
                name: "group"
                size: 58
                color: Theme.primary
            }
            Text {
                objectName: "riftHeading"
                Layout.topMargin: 18
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: page.model.heading
                font: Theme.titleLarge
                color: Theme.titleLargeColor
                horizontalAlignment: Text.AlignHCenter
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                objectName: "riftMessage"
                Layout.topMargin: 8
                Layout.fillWidth: true
                visible: text.length > 0
                textFormat: Text.PlainText
                text: page.model.message
                font: Theme.bodyMedium
                color: Theme.bodyMediumColor
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            // The session followed.
            Rectangle {
                objectName: "riftSession"
                Layout.topMargin: 24
                Layout.fillWidth: true
                visible: page.model.active
                implicitHeight: details.implicitHeight + 32
                radius: 16
                color: Theme.surfaceContainerHighest

                GridLayout {
                    id: details
                    anchors.fill: parent
                    anchors.margins: 16
                    columns: 2
                    columnSpacing: 16
                    rowSpacing: 10

                    RiftDetailLabel { text: page.model.codeLabel }
                    RiftDetailValue { objectName: "riftCode"; text: page.model.code; label: page.model.codeLabel }
                    RiftDetailLabel { text: page.model.roleLabel }
                    RiftDetailValue { objectName: "riftRole"; text: page.model.role; label: page.model.roleLabel }
                    RiftDetailLabel { text: page.model.playingLabel }
                    RiftDetailValue { objectName: "riftPlaying"; text: page.model.playing; label: page.model.playingLabel }
                    RiftDetailLabel { text: page.model.participantsLabel }
                    RiftDetailValue {
                        objectName: "riftParticipants"
                        text: page.model.participants
                        label: page.model.participantsLabel
                    }
                }
            }
            Text {
                objectName: "riftError"
                Layout.topMargin: 12
                Layout.fillWidth: true
                visible: page.model.active && text.length > 0
                textFormat: Text.PlainText
                text: page.model.error
                font: Theme.bodyMedium
                color: Theme.error
                wrapMode: Text.Wrap
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
            TonalButton {
                objectName: "leaveButton"
                Layout.topMargin: 16
                Layout.alignment: Qt.AlignHCenter
                visible: page.model.active
                enabled: !page.model.busy
                text: page.model.leaveLabel
                onClicked: page.model.leave()
            }

            // Joining one; the field's label stays in sight above it.
            Text {
                Layout.topMargin: 24
                visible: !page.model.active
                textFormat: Text.PlainText
                text: page.model.fieldLabel
                color: Theme.bodyMediumColor
                font: Theme.bodySmall
                Accessible.ignored: true
            }
            TextField {
                id: field
                objectName: "sessionField"
                Layout.fillWidth: true
                visible: !page.model.active
                text: page.model.fieldText
                color: Theme.onSurface
                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                selectByMouse: true
                Accessible.name: page.model.fieldLabel
                onTextEdited: page.model.fieldText = text
                onAccepted: page.model.join()
                leftPadding: 14
                rightPadding: 14
                background: Rectangle {
                    implicitHeight: 48
                    radius: Theme.fieldRadius
                    color: Theme.fieldFill
                    border.width: field.activeFocus ? 2 : 1
                    border.color: field.activeFocus ? Theme.fieldFocusBorder
                                                    : Theme.outlinedButtonBorder
                }
            }
            Text {
                objectName: "sessionFieldError"
                Layout.topMargin: 6
                Layout.fillWidth: true
                visible: !page.model.active && text.length > 0
                textFormat: Text.PlainText
                text: page.model.fieldError
                font: Theme.bodySmall
                color: Theme.error
                wrapMode: Text.Wrap
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
            FilledButton {
                objectName: "joinButton"
                Layout.topMargin: 12
                Layout.alignment: Qt.AlignHCenter
                visible: !page.model.active
                enabled: !page.model.busy
                text: page.model.joinLabel
                onClicked: page.model.join()
            }
        }
    }
}
