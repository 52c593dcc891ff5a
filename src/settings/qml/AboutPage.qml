// The application's name, version, notes, components with their licences,
// the promises about data, and the copyright line.
import QtQuick
import QtQuick.Controls

Flickable {
    id: page
    objectName: "aboutPage"
    contentHeight: column.implicitHeight + 40
    clip: true
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
    readonly property var a: aboutPage.view
    readonly property color primary: settings.dark ? "#e8e8ea" : "#1d1d1f"
    readonly property color secondary: settings.dark ? "#9a9aa0" : "#6b6b70"

    Column {
        id: column
        width: page.width
        spacing: 18
        topPadding: 20

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 76; height: 76; sourceSize: Qt.size(152, 152)
            fillMode: Image.PreserveAspectFit
            source: root.symbol("magnifyingglass", "0a84ff")
            Accessible.name: L.t("岚衡应用图标") + L.revision
        }
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 5
            width: 520
            component Centered: Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                font.family: "Noto Sans CJK SC"
            }
            Centered { text: L.t("Lomantis 岚衡") + L.revision; font.pixelSize: 24; font.bold: true; color: page.primary }
            Centered { text: L.t("按一下，就找到。") + L.revision; font.pixelSize: 14; font.weight: Font.DemiBold; color: page.primary }
            Centered { text: L.t("Linux 桌面的本地搜索与 AI 启动器") + L.revision; font.pixelSize: 13; color: page.secondary }
            Centered { text: L.t("默认按名称找应用与文件，需要时再搜正文、搜网页或问 AI。") + L.revision; font.pixelSize: 13; color: page.secondary }
            TextEdit {
                objectName: "versionLine"
                width: parent.width
                horizontalAlignment: TextEdit.AlignHCenter
                readOnly: true; selectByMouse: true
                textFormat: TextEdit.PlainText
                text: page.a.versionLine
                font.family: "Noto Sans CJK SC"; font.pixelSize: 11; color: page.secondary
            }
        }

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(520, page.width - 40)
            height: card.implicitHeight + 32
            radius: 14
            color: settings.dark ? Qt.rgba(1, 1, 1, 0.045) : Qt.rgba(0, 0, 0, 0.045)
            Column {
                id: card
                x: 16; y: 16
                width: parent.width - 32
                spacing: 13
                Repeater {
                    model: page.a.notes
                    delegate: Column {
                        required property var modelData
                        required property int index
                        width: card.width
                        spacing: 13
                        Rectangle { visible: index === 2; width: parent.width; height: 1; color: Qt.rgba(0.5, 0.5, 0.5, 0.3) }
                        Row {
                            width: parent.width
                            spacing: 12
                            Accessible.role: Accessible.StaticText
                            Accessible.name: modelData.title + " " + modelData.detail
                            Image { width: 18; height: 18; sourceSize: Qt.size(36, 36); source: root.symbol(modelData.symbol, "0a84ff") }
                            Column {
                                width: parent.width - 34
                                spacing: 3
                                Text { text: modelData.title; font.family: "Noto Sans CJK SC"; font.pixelSize: 13; font.weight: Font.DemiBold; color: page.primary }
                                Caption { text: modelData.detail }
                                Repeater {
                                    model: index === 1 ? page.a.components : []
                                    delegate: Caption { required property var modelData; text: modelData.name + " — " + modelData.licence }
                                }
                                Caption {
                                    visible: index === 1
                                    text: L.t("本程序使用 Qt 6，依 GNU LGPL 第 3 版授权。Qt 的源代码可从 https://download.qt.io 获取；你可以把本程序使用的 Qt 库换成自己修改后的版本。") + L.revision
                                }
                            }
                        }
                    }
                }
                Rectangle { width: parent.width; height: 1; color: Qt.rgba(0.5, 0.5, 0.5, 0.3) }
                Column {
                    width: parent.width
                    spacing: 7
                    topPadding: 2
                    Repeater {
                        model: page.a.promises
                        delegate: Row {
                            required property string modelData
                            spacing: 7
                            Image { width: 11; height: 11; sourceSize: Qt.size(22, 22); source: root.symbol("checkmark.shield.fill", "28a745") }
                            Caption { width: card.width - 20; text: modelData }
                        }
                    }
                }
            }
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 10
            Button { objectName: "copyVersion"; text: L.t("复制版本信息") + L.revision; onClicked: aboutPage.copyVersionInformation() }
            Button { text: L.t("发送反馈邮件") + L.revision; flat: true; onClicked: aboutPage.sendFeedback() }
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.a.copyright
            textFormat: Text.PlainText
            font.family: "Noto Sans CJK SC"; font.pixelSize: 11
            color: settings.dark ? "#6e6e73" : "#a0a0a5"
            bottomPadding: 20
        }
    }
}
