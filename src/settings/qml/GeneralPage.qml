// Language, the hot keys (the one that asks the AI about the selected text
// is optional; on GNOME without a shortcut portal the palette key can be
// added as a GNOME shortcut), launch at login, the first-run guide and
// quitting. Every control reads and writes a store; status lines come from
// the stores.
import QtQuick
import QtQuick.Controls
import Lomantis 1.0

Flickable {
    id: page
    objectName: "generalPage"
    contentHeight: form.implicitHeight + 24
    clip: true
    ScrollBar.vertical: ScrollBar {}
    readonly property var v: generalPage.view

    component WarningBox: Rectangle {
        property string caption
        property string button
        signal activated()
        width: parent.width
        height: warn.implicitHeight + 16
        radius: 8
        color: Qt.rgba(1.0, 0.58, 0.0, 0.1)
        Row {
            id: warn
            x: 8; y: 8
            width: parent.width - 16
            spacing: 8
            Image { width: 14; height: 14; sourceSize: Qt.size(28, 28); source: root.symbol("exclamationmark.triangle.fill", "ff9500") }
            Column {
                width: parent.width - 22
                spacing: 6
                Caption { text: caption; secondary: false }
                Button { text: button; font.pixelSize: 11; onClicked: activated() }
            }
        }
    }

    component RecorderRow: Row {
        id: recorderRow
        property string label
        property string recorderName
        property string shownKey
        spacing: 12
        Text {
            width: 120
            anchors.verticalCenter: parent.verticalCenter
            text: recorderRow.label
            font.family: "Noto Sans CJK SC"; font.pixelSize: 13
            color: settings.dark ? "#e8e8ea" : "#1d1d1f"
        }
        Rectangle {
            width: 150; height: 28; radius: 6
            color: settings.dark ? "#1c1c1e" : "#f5f5f7"
            border.color: recorder.activeFocus ? "#0a84ff" : (settings.dark ? "#48484c" : "#c8c8cc")
            Accessible.role: Accessible.Button
            Accessible.name: recorderRow.label + " " + text.text
            HotKeyRecorderItem {
                id: recorder
                objectName: recorderRow.recorderName
                anchors.fill: parent
                Keys.onSpacePressed: (event) => { if (!recording) { startRecording(); event.accepted = true } else event.accepted = false }
            }
            Text {
                id: text
                anchors.centerIn: parent
                text: recorder.title !== "" ? recorder.title : recorderRow.shownKey
                font.family: "Noto Sans CJK SC"; font.pixelSize: 13
                color: recorder.recording ? "#0a84ff" : (settings.dark ? "#e8e8ea" : "#1d1d1f")
            }
            MouseArea { anchors.fill: parent; onClicked: { recorder.forceActiveFocus(); recorder.startRecording() } }
        }
    }

    component StatusText: Caption {
        property var line
        visible: line !== null && line !== undefined
        text: line ? line.text : ""
        color: !line ? "transparent" : line.tint === "red" ? "#ff3b30" : line.tint === "green" ? "#28a745"
                                     : (settings.dark ? "#9a9aa0" : "#6b6b70")
    }

    Column {
        id: form
        x: 20; y: 8
        width: page.width - 40
        spacing: 16

        FormSection {
            title: L.t("语言") + L.revision
            Row {
                spacing: 0
                Repeater {
                    model: [["system", "跟随系统"], ["zh-Hans", "简体中文"], ["en", "English"]]
                    delegate: Button {
                        required property var modelData
                        objectName: "language-" + modelData[0]
                        text: modelData[0] === "en" ? "English" : L.t(modelData[1]) + L.revision
                        checkable: true
                        checked: page.v.language === modelData[0]
                        onClicked: generalPage.setLanguage(modelData[0])
                    }
                }
            }
            Caption { text: L.t("切换后立即应用；选择“跟随系统”时，岚衡使用桌面的首选语言。") + L.revision }
        }

        FormSection {
            title: L.t("快捷键") + L.revision
            RecorderRow { label: L.t("打开岚衡") + L.revision; recorderName: "paletteRecorder"; shownKey: generalPage.paletteKey.configuration || "" }
            WarningBox {
                visible: page.v.spotlightConflict
                caption: page.v.keyTexts.paletteConflict
                button: page.v.keyTexts.usePaletteDefault
                onActivated: generalPage.useOptionSpace()
            }
            RecorderRow { label: L.t("截图") + L.revision; recorderName: "screenshotRecorder"; shownKey: generalPage.screenshotKey.configuration || "" }
            Caption { objectName: "screenshotHelp"; text: page.v.keyTexts.screenshotHelp }
            WarningBox {
                visible: page.v.selectAllConflict
                caption: page.v.keyTexts.screenshotConflict
                button: page.v.keyTexts.useScreenshotDefault
                onActivated: generalPage.useDefaultScreenshotKey()
            }
            Column {
                visible: !!generalPage.selectionAIKey
                width: parent.width
                spacing: 6
                Row {
                    spacing: 12
                    RecorderRow {
                        label: L.t("询问 AI") + L.revision
                        recorderName: "selectionAIRecorder"
                        shownKey: generalPage.selectionAIKey && generalPage.selectionAIKey.configuration
                                  ? generalPage.selectionAIKey.configuration : L.t("未设置") + L.revision
                    }
                    Button {
                        objectName: "turnOffSelectionAIKey"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !!generalPage.selectionAIKey && generalPage.selectionAIKey.isOn === true
                        text: L.t("不使用") + L.revision
                        font.pixelSize: 11
                        onClicked: generalPage.turnOffSelectionAIKey()
                    }
                }
                Caption {
                    objectName: "selectionAIHelp"
                    text: L.t("选中一段文字后按这个快捷键，岚衡会把它（没有选中文字时用剪贴板里的文字）交给 AI 对话。默认不设置。") + L.revision
                }
            }
            StatusText { objectName: "paletteStatus"; line: page.v.paletteStatus }
            StatusText { objectName: "screenshotStatus"; line: page.v.screenshotStatus }
            StatusText { objectName: "selectionAIStatus"; line: page.v.selectionAIStatus }
            // GNOME without a shortcut portal: the palette key as a GNOME shortcut.
            Column {
                objectName: "desktopShortcutSection"
                readonly property var shortcut: generalPage.desktopShortcut
                visible: shortcut !== null
                width: parent.width
                spacing: 6
                Switch {
                    objectName: "desktopShortcut"
                    text: L.t("在 GNOME 键盘设置中添加快捷键") + L.revision
                    checked: parent.shortcut !== null && parent.shortcut.isEnabled === true
                    onToggled: {
                        const shortcut = parent.shortcut
                        shortcut.isEnabled = checked
                        checked = Qt.binding(() => shortcut !== null && shortcut.isEnabled === true)
                    }
                }
                Caption { text: L.t("这个桌面不让程序自己注册全局快捷键；开启后，按下上面的“打开岚衡”快捷键会由 GNOME 再次启动岚衡，打开搜索。") + L.revision }
                Caption {
                    visible: parent.shortcut !== null && !!parent.shortcut.statusMessage
                    text: parent.shortcut !== null && parent.shortcut.statusMessage ? L.composite(parent.shortcut.statusMessage) + L.revision : ""
                }
            }
        }

        FormSection {
            title: L.t("启动") + L.revision
            Switch {
                objectName: "launchAtLogin"
                text: L.t("开机后自动在后台待命") + L.revision
                checked: generalPage.launch.isEnabled === true
                onToggled: { generalPage.setLaunchAtLogin(checked); checked = Qt.binding(() => generalPage.launch.isEnabled === true) }
            }
            Caption { text: L.t("开启后，登录桌面就能随时按快捷键唤起，不用手动打开。") + L.revision }
            Caption { visible: !!generalPage.launch.statusMessage; text: generalPage.launch.statusMessage ? L.composite(generalPage.launch.statusMessage) + L.revision : "" }
        }

        FormSection {
            title: L.t("首次使用帮助") + L.revision
            Caption { text: L.t("回顾一遍：怎么搜、四种模式怎么用、在哪些地方找、AI 什么时候会联网。") + L.revision }
            Button { text: L.t("重新查看首次引导…") + L.revision; onClicked: generalPage.showOnboarding() }
        }

        FormSection {
            title: L.t("退出") + L.revision
            Caption { objectName: "quitHelp"; text: page.v.keyTexts.quit }
            Button { text: L.t("退出岚衡") + L.revision; onClicked: generalPage.quit() }
        }
    }
}
