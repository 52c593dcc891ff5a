// The first-run window: three steps (press the key, type, press Return).
// Every text goes through L.t(...) + L.revision so a language change
// re-renders it; untrusted text never appears here.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lomantis 1.0

Rectangle {
    id: root
    width: 560
    height: 528
    color: palette.window

    readonly property int step: flow.step
    readonly property color secondary: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.62)
    readonly property color tertiary: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.45)

    component Title: Label { font.pixelSize: 24; font.bold: true; wrapMode: Text.WordWrap; Layout.fillWidth: true }
    component Subtitle: Label { color: root.secondary; font.pixelSize: 14; wrapMode: Text.WordWrap; Layout.fillWidth: true; Layout.topMargin: 6 }
    component Caption: Label { color: root.secondary; font.pixelSize: 12; wrapMode: Text.WordWrap; Layout.fillWidth: true }
    component KeyCap: Rectangle {
        property string text
        implicitWidth: capText.implicitWidth + 44
        implicitHeight: capText.implicitHeight + 24
        radius: 12
        color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.07)
        border.color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.12)
        Accessible.name: text
        Label { id: capText; anchors.centerIn: parent; text: parent.text; font.pixelSize: 26; font.weight: Font.Medium; textFormat: Text.PlainText }
    }
    component Tip: ColumnLayout {
        property string heading
        property string detail
        spacing: 3
        Layout.fillWidth: true
        Layout.topMargin: 9
        Label { text: parent.heading; font.pixelSize: 14; font.weight: Font.DemiBold }
        Caption { text: parent.detail }
        Rectangle { Layout.fillWidth: true; Layout.topMargin: 9; height: 1; color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.08) }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {  // header
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            spacing: 10
            Rectangle {
                width: 28; height: 28; radius: 8
                gradient: Gradient {
                    GradientStop { position: 0; color: "#3d8bfd" }
                    GradientStop { position: 1; color: "#0a64d8" }
                }
                Label { anchors.centerIn: parent; text: "⌕"; color: "white"; font.pixelSize: 14; font.weight: Font.DemiBold }
            }
            Label { text: "Lomantis 岚衡"; font.pixelSize: 15; font.weight: Font.DemiBold }
            Item { Layout.fillWidth: true }
            Row {
                spacing: 5
                Accessible.name: onboarding.stepDotsLabel(root.step) + L.revision
                Repeater {
                    model: flow.totalSteps
                    Rectangle {
                        width: 6; height: 6; radius: 3
                        color: index === root.step ? palette.highlight
                                                   : Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.15)
                    }
                }
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.12) }

        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 32
            Layout.rightMargin: 32
            Layout.topMargin: 20
            contentWidth: availableWidth

            StackLayout {
                width: parent.width
                currentIndex: Math.min(root.step, 2)

                ColumnLayout {  // step 1: press the key
                    spacing: 0
                    Title { text: L.t("先按一下这个键") + L.revision }
                    Subtitle { text: L.t("按住 Alt，再按空格。搜什么都可以从这里开始。") + L.revision }
                    KeyCap { Layout.alignment: Qt.AlignHCenter; Layout.topMargin: 30; Layout.bottomMargin: 30; text: hotKey.configuration }
                    Caption { text: L.t("按不着也没关系，可以先看看这个键怎么改。以后随时能在设置里调整。") + L.revision }
                    RowLayout {
                        Layout.topMargin: 8
                        spacing: 10
                        Label { text: L.t("唤起快捷键") + L.revision; font.pixelSize: 12 }
                        HotKeyRecorderItem {
                            id: recorder
                            objectName: "hotKeyRecorder"
                            implicitWidth: 130
                            implicitHeight: 26
                            Accessible.name: L.t("录制全局快捷键") + L.revision
                            Button {
                                anchors.fill: parent
                                text: recorder.title
                                font.family: "monospace"
                                ToolTip.visible: hovered
                                ToolTip.text: L.t("点击后按下新的快捷键组合") + L.revision
                                focusPolicy: Qt.NoFocus
                                onClicked: recorder.startRecording()
                            }
                        }
                        Item { Layout.fillWidth: true }
                    }
                    Rectangle {  // collision warning
                        visible: hotKey.isSpotlightConflict
                        Layout.fillWidth: true
                        Layout.topMargin: 8
                        implicitHeight: warning.implicitHeight + 16
                        radius: 8
                        color: Qt.rgba(1, 0.58, 0, 0.1)
                        RowLayout {
                            id: warning
                            anchors.fill: parent
                            anchors.margins: 8
                            spacing: 7
                            Label { text: "⚠"; color: "orange"; Layout.alignment: Qt.AlignTop }
                            ColumnLayout {
                                spacing: 5
                                Caption { text: L.t("Ctrl+Space 常被输入法切换占用，两个会抢同一个键。") + L.revision }
                                Button { text: L.t("改成 Alt+Space") + L.revision; onClicked: onboarding.resolveConflict() }
                            }
                        }
                    }
                    Label {
                        visible: hotKey.statusMessage !== undefined
                        Layout.topMargin: 4
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: hotKey.hasRegistrationError ? "red" : "green"
                        text: hotKey.statusMessage === undefined ? "" : L.composite(hotKey.statusMessage) + L.revision
                    }
                }

                ColumnLayout {  // step 2: type
                    spacing: 0
                    Title { text: L.t("输入你要找的东西") + L.revision }
                    Subtitle { text: L.t("应用、文件、文件夹都行。打字的时候不会联网，也不会读取文件内容。") + L.revision }
                    Label { Layout.topMargin: 10; text: L.t("下面是一个例子，不是输入框。") + L.revision; font.pixelSize: 12; color: root.tertiary }
                    ColumnLayout {
                        Layout.topMargin: 8
                        Layout.fillWidth: true
                        spacing: 10
                        Accessible.ignored: true
                        Rectangle {
                            Layout.fillWidth: true; height: 44; radius: 9
                            color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.04)
                            border.color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.1)
                            Row {
                                anchors.verticalCenter: parent.verticalCenter
                                x: 12
                                spacing: 10
                                // A drawn magnifying glass: emoji fonts are not a given.
                                Item {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 18; height: 18
                                    opacity: 0.6
                                    Rectangle {
                                        x: 1; y: 1; width: 12; height: 12; radius: 6
                                        color: "transparent"
                                        border.width: 2; border.color: palette.windowText
                                    }
                                    Rectangle {
                                        x: 10; y: 13; width: 8; height: 2.5; radius: 1.25
                                        color: palette.windowText
                                        rotation: 45
                                    }
                                }
                                Label { text: "微信"; font.pixelSize: 18 }
                            }
                        }
                        Rectangle {
                            Layout.fillWidth: true; height: 52; radius: 10
                            color: Qt.rgba(0, 0.48, 1, 0.1)
                            RowLayout {
                                anchors.fill: parent
                                anchors.leftMargin: 12
                                anchors.rightMargin: 12
                                spacing: 10
                                ColumnLayout {
                                    spacing: 2
                                    Label { text: "微信"; font.weight: Font.Medium }
                                    Label { text: "/usr/share/applications"; font.pixelSize: 12; color: root.secondary }
                                }
                                Item { Layout.fillWidth: true }
                                Label { text: L.t("应用") + L.revision; font.pixelSize: 12; color: root.secondary }
                            }
                        }
                        Caption { text: L.t("打「微信」「w」「wx」都能找到它。中文、拼音、首字母都认。") + L.revision }
                    }
                }

                ColumnLayout {  // step 3: press Return
                    spacing: 0
                    Title { text: L.t("回车打开。就这样。") + L.revision }
                    Subtitle { text: L.t("日常用到的就是这两步：按键、输入、回车。") + L.revision }
                    ColumnLayout {
                        Layout.topMargin: 22
                        Layout.fillWidth: true
                        spacing: 0
                        Tip { heading: L.t("想不起叫什么") + L.revision; detail: L.t("按住 Ctrl 打开 AI，把「上次那个改图的」说出来。") + L.revision }
                        Tip { heading: L.t("要找正文里的一句话") + L.revision; detail: L.t("按 Ctrl+2 进内容模式，只搜文稿内容。") + L.revision }
                        Tip { heading: L.t("想直接上网搜") + L.revision; detail: L.t("按 Ctrl+3 进网页模式，回车交给浏览器。") + L.revision }
                    }
                    Caption { Layout.topMargin: 12; text: L.t("这些都不急着学。用到的时候，搜索框里会写着快捷键。") + L.revision }
                }
            }
        }

        RowLayout {  // footer
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 16
            Layout.bottomMargin: 16
            spacing: 10
            Button { visible: flow.showsBack; text: L.t("上一步") + L.revision; onClicked: onboarding.back() }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "forwardButton"
                highlighted: true
                text: L.t(flow.forwardTitle) + L.revision
                onClicked: flow.isLastStep ? onboarding.complete() : onboarding.next()
            }
        }
    }
}
