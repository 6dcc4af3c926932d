import Lumora
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// Permanent account deletion, confirmed by typing the code shown. Answers true when
// the server deleted the account, false when it did not, nothing when cancelled.
AppDialog {
    id: dialog
    objectName: "deleteAccountDialog"

    property string verificationCode

    width: 440
    // Once the request is out the outcome must reach the member centre: no way out meanwhile.
    closePolicy: state.deleting || !dismissible ? Popup.NoAutoClose
                                                : Popup.CloseOnEscape | Popup.CloseOnPressOutside

    DeleteAccountDialogState {
        id: state
        verificationCode: dialog.verificationCode
        onFinished: deleted => dialog.finish(deleted)
    }

    contentItem: ColumnLayout {
        spacing: 12

        Label {
            Layout.fillWidth: true
            text: L10n.tr3("注销删除用户", "註銷刪除用戶", "Delete Account")
            font.pixelSize: 22
            font.weight: Font.Medium
            color: Style.onSurface
            wrapMode: Text.Wrap
        }
        Label {
            Layout.fillWidth: true
            text: L10n.tr3("此操作将永久删除您的账户和所有相关数据，无法恢复！",
                           "此操作將永久刪除您的賬戶和所有相關數據，無法恢復！",
                           "This action will permanently delete your account and all associated data. This cannot be undone!")
            font.pixelSize: 14
            font.bold: true
            color: Style.error
            wrapMode: Text.Wrap
        }
        Label {
            Layout.fillWidth: true
            text: L10n.tr3("您的本地数据和历史记录也将被清空。", "您的本地數據和歷史記錄也將被清空。",
                           "Your local data and history will also be cleared.")
            font.pixelSize: 14
            color: Style.error
            wrapMode: Text.Wrap
        }
        Label {
            Layout.fillWidth: true
            Layout.topMargin: 4
            text: L10n.tr3("请输入以下验证码以确认删除：", "請輸入以下驗證碼以確認刪除：",
                           "Please enter the verification code below to confirm deletion:")
            font.pixelSize: 14
            color: Style.onSurface
            wrapMode: Text.Wrap
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: codeLabel.implicitHeight + 24
            radius: 8
            color: Qt.alpha(Style.primary, Style.dark ? 0.16 : 0.08)
            border.width: 1
            border.color: Qt.alpha(Style.primary, 0.3)
            Label {
                id: codeLabel
                objectName: "deleteCode"
                anchors.centerIn: parent
                text: dialog.verificationCode
                font.family: "monospace"
                font.pixelSize: 28
                font.bold: true
                font.letterSpacing: 4
                color: Style.onSurface
            }
        }
        LoginDialog.OutlinedField {
            name: "deleteCodeField"
            Layout.fillWidth: true
            Layout.topMargin: 6
            label: L10n.tr3("输入验证码", "輸入驗證碼", "Enter verification code")
            errorText: state.codeMismatch ? L10n.tr3("验证码不匹配", "驗證碼不匹配", "Verification code does not match") : ""
            onTextChanged: state.typedCode = text
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 4
            spacing: 8
            Button {
                objectName: "deleteCancel"
                flat: true
                font.pixelSize: 14
                enabled: !state.deleting
                text: L10n.tr3("取消", "取消", "Cancel")
                Material.foreground: Style.primary
                onClicked: dialog.close()
            }
            Button {
                id: confirmButton
                objectName: "deleteConfirm"
                enabled: state.canConfirm
                Material.background: Style.error
                Material.foreground: Style.dark ? "#601410" : "white"
                contentItem: Item {
                    implicitWidth: Math.max(confirmLabel.implicitWidth, 24)
                    implicitHeight: 24
                    Label {
                        id: confirmLabel
                        anchors.centerIn: parent
                        visible: !state.deleting
                        text: L10n.tr3("确认", "確認", "Confirm")
                        font.pixelSize: 14
                        font.weight: Font.Medium
                        color: confirmButton.enabled ? confirmButton.Material.foreground : Style.onSurfaceVariant
                    }
                    BusyIndicator {
                        anchors.centerIn: parent
                        visible: state.deleting
                        running: visible
                        implicitWidth: 20
                        implicitHeight: 20
                    }
                }
                onClicked: state.confirm()
            }
        }
    }
}
