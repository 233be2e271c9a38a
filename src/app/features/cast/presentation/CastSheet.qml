pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vorelune

// The cast sheet: a panel from the bottom of the window in which the listener
// finds receivers, connects, casts and controls the receiver. It has its own
// fixed colours; everything it shows comes from its model.
Popup {
    id: sheet

    required property CastSheetModel model

    readonly property color accent: "#A78BFA"
    readonly property color dimmed: "#99FFFFFF"

    objectName: "castSheet"
    parent: Overlay.overlay
    width: parent ? Math.min(parent.width, 640) : 0
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    height: parent ? Math.min(implicitHeight, parent.height * 0.9) : implicitHeight
    margins: 0
    padding: 20
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: sheet.model.close()

    Material.theme: Material.Dark
    // The sheet keeps its own dark colours, so does the shade behind it.
    Overlay.modal: Rectangle {
        color: "#99000000"
    }
    Material.accent: sheet.accent
    Material.foreground: "#FFFFFF"
    Component.onCompleted: sheet.open()

    enter: Transition {
        NumberAnimation {
            property: "y"
            from: sheet.parent ? sheet.parent.height : 0
            duration: 200
            easing.type: Easing.OutCubic
        }
    }

    background: Rectangle {
        color: "#0D1727"
        radius: 16
    }

    Flickable {
        id: flick

        anchors.fill: parent
        implicitWidth: column.implicitWidth
        implicitHeight: column.implicitHeight
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column

            width: flick.width
            spacing: 12

            // Header.
            RowLayout {
                Layout.fillWidth: true
                spacing: 12

                Icon {
                    name: sheet.model.headerIcon
                    color: sheet.model.connected ? sheet.accent : sheet.dimmed
                }
                Text {
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: sheet.model.title
                    color: "#FFFFFF"
                    font.pixelSize: 20
                    font.weight: Font.DemiBold
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                BusyIndicator {
                    objectName: "discoverySpinner"
                    implicitWidth: 24
                    implicitHeight: 24
                    visible: sheet.model.discovering
                    running: sheet.model.discovering
                    Accessible.ignored: true
                }
            }

            // Connected: the receiver, its controls and the session buttons.
            ColumnLayout {
                objectName: "connectedPart"
                Layout.fillWidth: true
                visible: sheet.model.connected
                spacing: 12

                RowLayout {
                    objectName: "deviceHeader"
                    Layout.fillWidth: true
                    spacing: 16

                    Icon {
                        name: "broadcast"
                        color: sheet.accent
                        size: 32
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2

                        Text {
                            Layout.fillWidth: true
                            textFormat: Text.PlainText
                            text: sheet.model.deviceName
                            color: "#FFFFFF"
                            font.pixelSize: 16
                            font.weight: Font.DemiBold
                            elide: Text.ElideRight
                            Accessible.name: text
                        }
                        Text {
                            objectName: "deviceStatus"
                            Layout.fillWidth: true
                            textFormat: Text.PlainText
                            text: sheet.model.statusText
                            color: sheet.dimmed
                            font.pixelSize: 13
                            Accessible.name: text
                        }
                    }
                }

                ColumnLayout {
                    objectName: "castControls"
                    Layout.fillWidth: true
                    visible: sheet.model.casting
                    spacing: 4

                    Slider {
                        id: seekSlider

                        objectName: "castSeekSlider"
                        Layout.fillWidth: true
                        from: 0
                        to: sheet.model.seekMaximum
                        value: sheet.model.seekValue
                        live: true
                        Accessible.name: sheet.model.seekLabel
                        onMoved: sheet.model.seekTo(seekSlider.value)
                    }
                    RowLayout {
                        Layout.fillWidth: true

                        Item {
                            Layout.fillWidth: true
                        }
                        IconButton {
                            objectName: "castPrevious"
                            iconName: "skip_previous"
                            label: sheet.model.previousLabel
                            iconColor: "#FFFFFF"
                            onClicked: sheet.model.skipToPrevious()
                        }
                        Item {
                            Layout.fillWidth: true
                        }
                        RoundButton {
                            id: playPause

                            objectName: "castPlayPause"
                            implicitWidth: 64
                            implicitHeight: 64
                            Material.background: sheet.accent
                            Accessible.name: sheet.model.playPauseLabel
                            Accessible.role: Accessible.Button
                            onClicked: sheet.model.togglePlayPause()

                            PlainToolTip {
                                visible: playPause.hovered
                                text: sheet.model.playPauseLabel
                                delay: 600
                            }

                            contentItem: Item {
                                Icon {
                                    anchors.centerIn: parent
                                    name: sheet.model.playPauseIcon
                                    filled: true
                                    size: 32
                                    color: "#0D1727"
                                }
                            }
                        }
                        Item {
                            Layout.fillWidth: true
                        }
                        IconButton {
                            objectName: "castNext"
                            iconName: "skip_next"
                            label: sheet.model.nextLabel
                            iconColor: "#FFFFFF"
                            onClicked: sheet.model.skipToNext()
                        }
                        Item {
                            Layout.fillWidth: true
                        }
                    }
                }

                Button {
                    objectName: "castButton"
                    Layout.fillWidth: true
                    flat: true
                    text: sheet.model.castButtonLabel
                    font.capitalization: Font.MixedCase
                    icon.width: 0
                    Accessible.name: text
                    onClicked: sheet.model.pressCastButton()

                    contentItem: RowLayout {
                        spacing: 8

                        Item {
                            Layout.fillWidth: true
                        }
                        Icon {
                            name: sheet.model.castButtonIcon
                            color: sheet.accent
                            size: 20
                        }
                        Text {
                            Accessible.ignored: true
                            textFormat: Text.PlainText
                            text: sheet.model.castButtonLabel
                            color: sheet.accent
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                            elide: Text.ElideRight
                        }
                        Item {
                            Layout.fillWidth: true
                        }
                    }
                    background: Rectangle {
                        implicitHeight: 44
                        radius: 22
                        color: "transparent"
                        border.width: 1
                        border.color: sheet.accent
                    }
                }

                Button {
                    objectName: "disconnectButton"
                    Layout.fillWidth: true
                    flat: true
                    text: sheet.model.disconnectLabel
                    font.capitalization: Font.MixedCase
                    Accessible.name: text
                    onClicked: sheet.model.disconnect()

                    contentItem: RowLayout {
                        spacing: 8

                        Item {
                            Layout.fillWidth: true
                        }
                        Icon {
                            name: "link_off"
                            color: sheet.dimmed
                            size: 20
                        }
                        Text {
                            Accessible.ignored: true
                            textFormat: Text.PlainText
                            text: sheet.model.disconnectLabel
                            color: sheet.dimmed
                            font.pixelSize: 14
                        }
                        Item {
                            Layout.fillWidth: true
                        }
                    }
                }
            }

            // Not connected: the remembered receiver, the search and the list.
            ColumnLayout {
                objectName: "unconnectedPart"
                Layout.fillWidth: true
                visible: !sheet.model.connected
                spacing: 8

                CastDeviceTile {
                    objectName: "lastDeviceRow"
                    visible: sheet.model.hasLastDevice
                    iconName: "history"
                    title: sheet.model.lastDeviceName
                    subtitle: sheet.model.lastDeviceSubtitle
                    busy: sheet.model.connecting
                    accent: sheet.dimmed
                    onClicked: sheet.model.reconnectLastDevice()
                }

                TonalButton {
                    objectName: "searchButton"
                    Layout.fillWidth: true
                    text: sheet.model.searchLabel
                    enabled: !sheet.model.connecting
                    onClicked: sheet.model.pressSearch()

                    contentItem: RowLayout {
                        spacing: 8

                        Item {
                            Layout.fillWidth: true
                        }
                        Icon {
                            name: sheet.model.searchIcon
                            color: sheet.accent
                            size: 20
                        }
                        Text {
                            Accessible.ignored: true
                            textFormat: Text.PlainText
                            text: sheet.model.searchLabel
                            color: sheet.accent
                            opacity: sheet.model.connecting ? 0.5 : 1
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                        }
                        Item {
                            Layout.fillWidth: true
                        }
                    }
                }

                ColumnLayout {
                    objectName: "deviceList"
                    Layout.fillWidth: true
                    visible: sheet.model.devices.length > 0
                    spacing: 0

                    Repeater {
                        model: sheet.model.devices

                        delegate: ColumnLayout {
                            id: entry

                            required property var modelData
                            required property int index

                            Layout.fillWidth: true
                            spacing: 0

                            Rectangle {
                                Layout.fillWidth: true
                                implicitHeight: 1
                                visible: entry.index > 0
                                color: "#1FFFFFFF"
                            }
                            CastDeviceTile {
                                iconName: entry.modelData.icon
                                title: entry.modelData.name
                                subtitle: entry.modelData.subtitle
                                busy: sheet.model.connecting
                                accent: sheet.accent
                                onClicked: sheet.model.connectDevice(entry.index)
                            }
                        }
                    }
                }
            }

            Text {
                objectName: "castError"
                Layout.fillWidth: true
                visible: sheet.model.errorText.length > 0
                textFormat: Text.PlainText
                text: sheet.model.errorText
                color: "#F87171"
                font.pixelSize: 12
                wrapMode: Text.WordWrap
                Accessible.name: text
            }
        }
    }
}
