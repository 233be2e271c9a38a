import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vorelune

// The "Profil" tab: shortcuts, theme, server address, updates and account.
Item {
    id: page

    required property SettingsScreenModel model
    required property AppRouter router

    TopBar {
        id: bar
        title: page.model.title
        router: page.router
    }

    Flickable {
        id: scroller
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: content.implicitHeight + 8 + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: content
            x: (scroller.width - width) / 2
            y: 8
            width: Math.min(860, scroller.width) - 40
            spacing: 0

            ProfileHeader {
                Layout.fillWidth: true
                title: page.model.headerTitle
                subtitle: page.model.headerSubtitle
            }

            SettingsPanel {
                Layout.fillWidth: true
                Layout.topMargin: 18
                padding: 0

                ProfileAction {
                    objectName: "favouritesAction"
                    Layout.fillWidth: true
                    iconName: "heart"
                    text: page.model.favouritesLabel
                    onClicked: page.model.openFavourites()
                }
                ProfileAction {
                    objectName: "riftAction"
                    Layout.fillWidth: true
                    iconName: "equalizer"
                    text: page.model.riftLabel
                    onClicked: page.model.openRift()
                }
            }

            SettingsSectionTitle {
                Layout.fillWidth: true
                Layout.topMargin: 24
                text: page.model.appearanceTitle
            }
            SettingsPanel {
                Layout.fillWidth: true
                Layout.topMargin: 10

                ThemeModeSelector {
                    Layout.fillWidth: true
                    choices: page.model.themeChoices
                    selectedMode: page.model.selectedThemeMode
                    onChosen: mode => page.model.selectThemeMode(mode)
                }
                TonalButton {
                    objectName: "shortcutsButton"
                    Layout.topMargin: 12
                    text: page.model.shortcutsLabel
                    onClicked: page.model.openShortcuts()
                }
            }

            SettingsSectionTitle {
                Layout.fillWidth: true
                Layout.topMargin: 24
                text: page.model.serverTitle
            }
            SettingsPanel {
                Layout.fillWidth: true
                Layout.topMargin: 10

                Text {
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: page.model.serverFieldLabel
                    font: Theme.bodySmall
                    color: Theme.bodySmallColor
                    Accessible.ignored: true
                }
                TextField {
                    id: serverField
                    objectName: "serverField"
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    text: page.model.serverText
                    placeholderText: page.model.defaultServerUrl
                    placeholderTextColor: Theme.fieldHint
                    color: Theme.onSurface
                    inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                    selectByMouse: true
                    Accessible.name: page.model.serverFieldLabel
                    onTextEdited: page.model.serverText = text
                    onAccepted: page.model._saveServerUrl()
                    background: Rectangle {
                        implicitHeight: 48
                        radius: Theme.fieldRadius
                        color: Theme.fieldFill
                        // The fill is the panel's own colour: the outline
                        // shows where to type.
                        border.width: serverField.activeFocus ? 2 : 1
                        border.color: serverField.activeFocus ? Theme.fieldFocusBorder
                                                              : Theme.outlinedButtonBorder
                    }
                    leftPadding: 14
                    rightPadding: 14
                }
                FilledButton {
                    objectName: "saveServerButton"
                    Layout.topMargin: 12
                    text: page.model.saveLabel
                    onClicked: page.model._saveServerUrl()
                }
            }

            SettingsSectionTitle {
                Layout.fillWidth: true
                Layout.topMargin: 24
                text: page.model.updatesTitle
            }
            SettingsPanel {
                Layout.fillWidth: true
                Layout.topMargin: 10

                TonalButton {
                    id: checkButton
                    objectName: "checkUpdateButton"
                    text: page.model.checkLabel
                    enabled: !page.model.checking
                    onClicked: page.model._checkUpdate()
                    contentItem: RowLayout {
                        spacing: 8
                        Icon {
                            name: "system_update"
                            size: 18
                            color: Theme.primary
                            opacity: checkButton.enabled ? 1 : 0.5
                        }
                        Text {
                            textFormat: Text.PlainText
                            text: checkButton.text
                            font: checkButton.font
                            color: Theme.primary
                            opacity: checkButton.enabled ? 1 : 0.5
                        }
                    }
                }
                Text {
                    objectName: "checkError"
                    Layout.fillWidth: true
                    Layout.topMargin: 10
                    visible: text.length > 0
                    textFormat: Text.PlainText
                    text: page.model.checkError
                    color: Theme.error
                    font: Theme.bodyMedium
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
                SettingsUpdateStatus {
                    Layout.fillWidth: true
                    Layout.topMargin: 10
                    visible: page.model.hasUpdateResult
                    model: page.model
                }
            }

            SettingsSectionTitle {
                Layout.fillWidth: true
                Layout.topMargin: 24
                text: page.model.accountTitle
            }
            SettingsAccountPanel {
                Layout.fillWidth: true
                Layout.topMargin: 10
                model: page.model
            }
        }
    }
}
