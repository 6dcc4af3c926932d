import Lumora
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The login form of the login page. Decisions live in LoginDialogState.
Item {
    id: form
    objectName: "loginDialog"

    implicitWidth: 400
    implicitHeight: column.implicitHeight + 2 * column.anchors.margins

    LoginDialogState {
        id: state
    }

    // Typing starts in the first field.
    Component.onCompleted: emailField.input.forceActiveFocus()

    // An outlined text field with a leading icon, a label that floats into the outline,
    // an optional trailing icon button and its error line. Also used by RegisterDialog.
    component OutlinedField: ColumnLayout {
        id: field

        // The text field's objectName (what tests and automation type into); its error
        // line is name + "Error", its trailing button name + "Trailing".
        property string name
        property string label
        property string iconName
        property string errorText
        property string helperText
        property string placeholder
        property bool secret: false
        property string trailingIcon
        property alias text: input.text
        property alias input: input
        readonly property bool hasError: errorText.length > 0

        signal accepted()
        signal trailingClicked()

        spacing: 4

        TextField {
            id: input
            objectName: field.name
            Layout.fillWidth: true
            font.pixelSize: 16
            leftPadding: field.iconName.length > 0 ? 48 : 16
            rightPadding: field.trailingIcon.length > 0 ? 48 : 16
            topPadding: 16
            bottomPadding: 16
            echoMode: field.secret ? TextInput.Password : TextInput.Normal
            placeholderText: floating.raised && input.text.length === 0 ? field.placeholder : ""
            placeholderTextColor: Style.onSurfaceVariant
            color: Style.onSurface
            selectByMouse: true
            onAccepted: field.accepted()

            background: Canvas {
                id: outline
                readonly property color stroke: field.hasError ? Style.error
                                                : input.activeFocus ? Style.primary : Style.outline
                readonly property real lineWidth: input.activeFocus ? 2 : 1
                readonly property real gapStart: 8
                readonly property real gapWidth: floating.raised ? floating.width : 0
                implicitHeight: 56
                onStrokeChanged: requestPaint()
                onLineWidthChanged: requestPaint()
                onGapWidthChanged: requestPaint()
                onWidthChanged: requestPaint()
                onHeightChanged: requestPaint()
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    const o = lineWidth / 2
                    const r = 4
                    const w = width - o
                    const h = height - o
                    ctx.strokeStyle = stroke
                    ctx.lineWidth = lineWidth
                    ctx.beginPath()
                    ctx.moveTo(gapStart + gapWidth, o)
                    ctx.lineTo(w - r, o)
                    ctx.arcTo(w, o, w, o + r, r)
                    ctx.lineTo(w, h - r)
                    ctx.arcTo(w, h, w - r, h, r)
                    ctx.lineTo(o + r, h)
                    ctx.arcTo(o, h, o, h - r, r)
                    ctx.lineTo(o, o + r)
                    ctx.arcTo(o, o, o + r, o, r)
                    ctx.lineTo(gapStart, o)
                    ctx.stroke()
                }
            }

            Icon {
                visible: field.iconName.length > 0
                anchors.left: parent.left
                anchors.leftMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                name: field.iconName
                size: 22
                color: field.hasError ? Style.error : Style.onSurfaceVariant
            }

            Label {
                id: floating
                readonly property bool raised: input.activeFocus || input.text.length > 0
                x: raised ? 8 : input.leftPadding
                y: raised ? -height / 2 : (input.height - height) / 2
                leftPadding: raised ? 4 : 0
                rightPadding: raised ? 4 : 0
                text: field.label
                font.pixelSize: raised ? 12 : 16
                color: field.hasError ? Style.error : input.activeFocus ? Style.primary : Style.onSurfaceVariant
                Behavior on y { NumberAnimation { duration: 120 } }
                Behavior on x { NumberAnimation { duration: 120 } }
                Behavior on font.pixelSize { NumberAnimation { duration: 120 } }
            }

            ToolButton {
                objectName: field.name + "Trailing"
                visible: field.trailingIcon.length > 0
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                focusPolicy: Qt.TabFocus
                contentItem: Icon {
                    name: field.trailingIcon
                    size: 22
                    color: Style.onSurfaceVariant
                }
                onClicked: field.trailingClicked()
            }
        }

        Label {
            objectName: field.name + "Error"
            textFormat: Text.PlainText
            visible: field.hasError || field.helperText.length > 0
            Layout.fillWidth: true
            Layout.leftMargin: 16
            wrapMode: Text.Wrap
            text: field.hasError ? field.errorText : field.helperText
            font.pixelSize: 12
            font.italic: !field.hasError
            color: field.hasError ? Style.error : Style.onSurfaceVariant
        }
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 32
        spacing: 16

        Label {
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 8
            text: L10n.tr3("登录", "登錄", "Login")
            font.pixelSize: 24
            font.weight: Font.Medium
            color: Style.onSurface
        }

        OutlinedField {
            id: emailField
            name: "loginEmail"
            Layout.fillWidth: true
            label: L10n.tr3("邮箱", "郵箱", "Email")
            iconName: "email"
            errorText: state.emailError
            input.inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
            onTextChanged: state.email = text
            // Enter moves on to the password.
            onAccepted: passwordField.input.forceActiveFocus()
        }

        OutlinedField {
            id: passwordField
            name: "loginPassword"
            Layout.fillWidth: true
            label: L10n.tr3("密码", "密碼", "Password")
            iconName: "lock"
            secret: state.passwordHidden
            trailingIcon: state.passwordHidden ? "visibility" : "visibility_off"
            errorText: state.passwordError
            onTextChanged: state.password = text
            onTrailingClicked: state.passwordHidden = !state.passwordHidden
            onAccepted: state.submit()
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 0
            CheckBox {
                id: rememberBox
                objectName: "rememberMe"
                leftPadding: 0
                checked: state.rememberMe
                onToggled: state.rememberMe = checked
            }
            Label {
                text: L10n.tr3("记住密码", "記住密碼", "Remember Me")
                color: Style.onSurface
                font.pixelSize: 14
                TapHandler {
                    onTapped: state.rememberMe = !state.rememberMe
                }
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "loginForgotPassword"
                flat: true
                font.pixelSize: 14
                text: L10n.tr3("忘记密码？", "忘記密碼？", "Forgot Password?")
                Material.foreground: Style.primary
                // Not offered yet: the press does nothing.
            }
        }

        Button {
            id: loginButton
            objectName: "loginButton"
            Layout.fillWidth: true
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
                    text: L10n.tr3("登录", "登錄", "Login")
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
                    Material.accent: Style.onSurfaceVariant
                }
            }
            onClicked: state.submit()
        }

        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 0
            Label {
                text: L10n.tr3("还没有账号？", "還沒有賬號？", "Don't have an account?")
                color: Style.onSurfaceVariant
                font.pixelSize: 14
            }
            Button {
                objectName: "openRegister"
                flat: true
                font.pixelSize: 14
                text: L10n.tr3("注册", "註冊", "Register")
                Material.foreground: Style.primary
                onClicked: state.showRegisterDialog()
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 8
            Label {
                text: L10n.tr3("语言", "語言", "Language") + ": "
                color: Style.onSurface
                font.pixelSize: 14
            }
            ComboBox {
                id: languageBox
                objectName: "loginLanguage"
                flat: true
                font.pixelSize: 14
                implicitWidth: 190
                textRole: "text"
                valueRole: "value"
                model: [
                    { text: "🇨🇳 简体中文", value: "zh_CN" },
                    { text: "🇹🇼 繁體中文", value: "zh_Hant" },
                    { text: "🇺🇸 English", value: "en_US" }
                ]
                currentIndex: ["zh_CN", "zh_Hant", "en_US"].indexOf(state.languageCode)
                onActivated: index => state._changeLanguage(valueAt(index))
                Rectangle {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 8
                    height: 1
                    color: Style.primary
                }
            }
        }
    }
}
