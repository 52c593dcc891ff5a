// Why a known item is not found: a name check, a dropped or chosen item,
// the model's progress and report with the actions its cause offers. The
// page runs no check itself; typed names stay in memory only.
import QtQuick
import QtQuick.Controls

Flickable {
    id: page
    objectName: "diagnosticsPage"
    contentHeight: form.implicitHeight + 24
    clip: true
    ScrollBar.vertical: ScrollBar {}
    readonly property var d: diagnosticsPage.view
    readonly property color primary: settings.dark ? "#e8e8ea" : "#1d1d1f"
    property bool dropTargeted: false
    readonly property color tint: d.tint === "green" ? "#28a745" : d.tint === "red" ? "#ff3b30"
                                  : d.tint === "orange" ? "#ff9500" : (settings.dark ? "#9a9aa0" : "#6b6b70")

    // Another page shown: the field starts empty when this one comes back.
    onVisibleChanged: if (!visible) nameField.text = ""

    Column {
        id: form
        x: 20; y: 8
        width: page.width - 40
        spacing: 16

        FormSection {
            title: L.t("按名称检查") + L.revision
            Row {
                width: parent.width
                spacing: 8
                TextField {
                    id: nameField
                    objectName: "diagnosisName"
                    width: parent.width - checkButton.width - 8
                    placeholderText: L.t("输入搜不到的文件或文件夹名称") + L.revision
                    onAccepted: diagnosticsPage.diagnoseName(text)
                }
                Button {
                    id: checkButton
                    text: L.t("开始检查") + L.revision
                    highlighted: true
                    enabled: diagnosticsPage.canStartNameCheck(nameField.text)
                    onClicked: diagnosticsPage.diagnoseName(nameField.text)
                }
            }
            Caption { text: L.t("岚衡只检查默认位置和你主动加入的位置，不会为了诊断扫描整块硬盘。") + L.revision }
        }

        FormSection {
            title: L.t("检查一个已知项目") + L.revision
            Rectangle {
                width: parent.width
                height: drop.implicitHeight + 32
                radius: 12
                color: page.dropTargeted ? Qt.rgba(0.04, 0.52, 1.0, 0.12) : Qt.rgba(0.5, 0.5, 0.5, 0.035)
                border.width: page.dropTargeted ? 2 : 1
                border.color: page.dropTargeted ? "#0a84ff" : Qt.rgba(0.5, 0.5, 0.5, 0.25)
                Accessible.role: Accessible.Grouping
                Column {
                    id: drop
                    width: parent.width - 32
                    anchors.centerIn: parent
                    spacing: 10
                    Image {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 28; height: 28; sourceSize: Qt.size(56, 56)
                        source: page.dropTargeted ? root.symbol("doc.fill", "0a84ff") : root.symbol("doc.text.magnifyingglass", "8e8e93")
                    }
                    Text {
                        width: parent.width; horizontalAlignment: Text.AlignHCenter
                        text: (page.dropTargeted ? L.t("松开以开始检查") : L.t("把搜不到的文件或文件夹拖到这里")) + L.revision
                        font.family: "Noto Sans CJK SC"; font.pixelSize: 13; font.weight: Font.DemiBold; color: page.primary
                    }
                    Caption {
                        horizontalAlignment: Text.AlignHCenter
                        text: L.t("也可以手动选。只查它有没有被排除、在不在范围内、有没有权限、系统收录了没有，不读文件内容。") + L.revision
                    }
                    Button {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: L.t("选择文件或文件夹…") + L.revision
                        onClicked: diagnosticsPage.chooseItemForDiagnosis()
                    }
                }
                DropArea {
                    anchors.fill: parent
                    keys: ["text/uri-list"]
                    onEntered: (drag) => { page.dropTargeted = drag.hasUrls }
                    onExited: page.dropTargeted = false
                    onDropped: (dropEvent) => {
                        page.dropTargeted = false
                        if (!dropEvent.hasUrls || dropEvent.urls.length === 0) return
                        dropEvent.accept()
                        diagnosticsPage.diagnoseDroppedItem(dropEvent.urls[0])
                    }
                }
            }
        }

        FormSection {
            visible: page.d.kind === "progress"
            title: L.t("正在检查") + L.revision
            Row {
                spacing: 10
                BusyIndicator { width: 18; height: 18; running: page.d.kind === "progress" }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: L.t("正在检查 %@…").replace("%@", page.d.target) + L.revision
                    textFormat: Text.PlainText
                    font.family: "Noto Sans CJK SC"; font.pixelSize: 13; color: page.primary
                }
            }
        }

        FormSection {
            objectName: "diagnosisResult"
            visible: page.d.kind === "result"
            title: L.t("检查结果") + L.revision
            Row {
                spacing: 6
                Image { width: 16; height: 16; sourceSize: Qt.size(32, 32); source: page.d.symbol ? root.symbol(page.d.symbol, page.tint.toString().slice(1)) : "" }
                Text { text: page.d.title || ""; textFormat: Text.PlainText; font.family: "Noto Sans CJK SC"; font.pixelSize: 13; font.weight: Font.DemiBold; color: page.tint }
            }
            Caption { secondary: false; font.pixelSize: 12; text: page.d.detail || "" }
            Repeater {
                model: page.d.samplePaths || []
                delegate: TextEdit {
                    required property string modelData
                    width: parent.width
                    readOnly: true; selectByMouse: true
                    text: modelData; textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.WrapAnywhere
                    font.family: "monospace"; font.pixelSize: 11
                    color: settings.dark ? "#9a9aa0" : "#6b6b70"
                }
            }
            Row {
                spacing: 6
                Image { width: 14; height: 14; sourceSize: Qt.size(28, 28); source: root.symbol("arrow.right.circle") }
                Caption { width: form.width - 60; secondary: false; font.pixelSize: 12; text: page.d.suggestion || "" }
            }
            Row {
                spacing: 8
                Repeater {
                    model: page.d.actions
                    delegate: Button {
                        required property var modelData
                        objectName: "action-" + modelData.action
                        text: modelData.title
                        icon.source: root.symbol(modelData.symbol)
                        onClicked: diagnosticsPage.performDiagnosticAction(modelData.action)
                    }
                }
                Button { text: L.t("清除结果") + L.revision; flat: true; onClicked: diagnosticsPage.clearDiagnosis() }
            }
            Row {
                visible: page.d.showsWaitingLine
                spacing: 7
                topPadding: 4
                BusyIndicator { width: 14; height: 14; running: page.d.showsWaitingLine }
                Caption { width: form.width - 60; text: L.t("系统在问你要不要允许访问某些文件夹。点「允许」之后会自动再检查一次，不用重新输入。") + L.revision }
            }
        }

        FormSection {
            title: L.t("关于检查") + L.revision
            Row {
                spacing: 6
                Image { width: 14; height: 14; sourceSize: Qt.size(28, 28); source: root.symbol("checkmark.shield.fill", "28a745") }
                Text { text: L.t("整个过程在这台电脑上完成，名称和路径都不会发出去") + L.revision; font.family: "Noto Sans CJK SC"; font.pixelSize: 13; color: page.primary }
            }
            Caption { text: L.t("你输入的词和选的文件只在这段时间存在，关闭窗口就没了。也不会写进搜索历史或导出的诊断报告。") + L.revision }
        }
    }
}
