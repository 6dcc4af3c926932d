import Lumora
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects

// Registration: a panel over the blurred page. Closes with true once the account
// exists; cancel closes it with nothing. Enter moves on to the next empty field
// and, once they are all filled, registers.
AppDialog {
    id: dialog
    objectName: "registerDialog"

    width: 400
    // Scrolls rather than leaving the window when every field shows an error.
    height: Math.min(implicitHeight, (parent ? parent.height : 800) - 32)
    padding: 28
    topPadding: 24

    function _getOptionalText() {
        return L10n.tr3("选填", "選填", "Optional")
    }

    function enterPressed(field) {
        const required = [nameField, emailField, passwordField, confirmField]
        const empty = required.find(f => f.text.length === 0)
        if (empty && empty !== field) {
            empty.input.forceActiveFocus()
            return
        }
        state.submit()
    }

    onOpened: nameField.input.forceActiveFocus()

    RegisterDialogState {
        id: state
        onCloseRequested: result => dialog.finish(result)
    }

    // Opaque: the page's buttons must not show through the form.
    background: Rectangle {
        radius: 16
        color: Style.surface
        border.width: 1
        border.color: Qt.alpha(Style.outlineVariant, 0.5)
        Behavior on color { ColorAnimation { duration: Style.themeAnimationMs } }
    }

    Overlay.modal: Item {
        id: modal
        // The root view sits beside the popup layer, so blurring it cannot include this layer.
        readonly property Item page: {
            const window = modal.Window.window
            if (!window)
                return null
            const items = window.contentItem.children
            for (let i = 0; i < items.length; ++i) {
                if (items[i].objectName === "rootLoader")
                    return items[i]
            }
            return null
        }
        FastBlur {
            anchors.fill: parent
            visible: modal.page !== null
            source: modal.page
            radius: 40
        }
        Rectangle {
            anchors.fill: parent
            color: Qt.rgba(0, 0, 0, Style.dark ? 0.45 : 0.25)
        }
    }

    contentItem: Flickable {
        id: scroller
        implicitHeight: fields.implicitHeight
        contentHeight: fields.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollIndicator.vertical: ScrollIndicator {}

        ColumnLayout {
            id: fields
            width: scroller.width
            spacing: 14

            Label {
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: 6
                text: L10n.tr3("注册", "註冊", "Register")
                font.pixelSize: 24
                font.weight: Font.Medium
                color: Style.onSurface
            }

            LoginDialog.OutlinedField {
                id: nameField
                name: "registerName"
                Layout.fillWidth: true
                label: L10n.tr3("姓名", "姓名", "Name")
                iconName: "person"
                errorText: state.nameError
                onTextChanged: state.name = text
                onAccepted: dialog.enterPressed(nameField)
            }
            LoginDialog.OutlinedField {
                id: emailField
                name: "registerEmail"
                Layout.fillWidth: true
                label: L10n.tr3("邮箱", "郵箱", "Email")
                iconName: "email"
                errorText: state.emailError
                input.inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                onTextChanged: state.email = text
                onAccepted: dialog.enterPressed(emailField)
            }
            LoginDialog.OutlinedField {
                id: passwordField
                name: "registerPassword"
                Layout.fillWidth: true
                label: L10n.tr3("密码", "密碼", "Password")
                iconName: "lock"
                secret: true
                errorText: state.passwordError
                onTextChanged: state.password = text
                onAccepted: dialog.enterPressed(passwordField)
            }
            LoginDialog.OutlinedField {
                id: confirmField
                name: "registerConfirm"
                Layout.fillWidth: true
                label: L10n.tr3("确认密码", "確認密碼", "Confirm Password")
                iconName: "lock_outline"
                secret: true
                errorText: state.confirmationError
                onTextChanged: state.confirmation = text
                onAccepted: dialog.enterPressed(confirmField)
            }
            LoginDialog.OutlinedField {
                id: phoneField
                name: "registerPhone"
                Layout.fillWidth: true
                label: L10n.tr3("手机号", "手機號", "Phone")
                iconName: "phone"
                helperText: dialog._getOptionalText()
                placeholder: L10n.tr3("手机号", "手機號", "Phone") + " (" + dialog._getOptionalText() + ")"
                errorText: state.phoneError
                input.inputMethodHints: Qt.ImhDialableCharactersOnly
                onTextChanged: state.phone = text
                onAccepted: dialog.enterPressed(phoneField)
            }

            Label {
                objectName: "registerGeneralError"
                textFormat: Text.PlainText
                visible: state.generalError.length > 0
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: state.generalError
                color: Style.error
                font.pixelSize: 14
            }

            Button {
                objectName: "registerSubmit"
                Layout.fillWidth: true
                Layout.topMargin: 4
                Layout.preferredHeight: 52
                highlighted: true
                enabled: !state.loading
                Material.background: Style.primary
                Material.foreground: Style.onPrimary
                contentItem: Item {
                    implicitHeight: 24
                    Label {
                        anchors.centerIn: parent
                        visible: !state.loading
                        text: L10n.tr3("注册", "註冊", "Register")
                        font.pixelSize: 16
                        font.weight: Font.Medium
                        color: Style.onPrimary
                    }
                    BusyIndicator {
                        anchors.centerIn: parent
                        visible: state.loading
                        running: visible
                        implicitWidth: 24
                        implicitHeight: 24
                    }
                }
                onClicked: state.submit()
            }

            Button {
                objectName: "registerCancel"
                Layout.alignment: Qt.AlignHCenter
                flat: true
                font.pixelSize: 14
                text: L10n.tr3("取消", "取消", "Cancel")
                Material.foreground: Style.primary
                onClicked: dialog.close()
            }
        }
    }
}
