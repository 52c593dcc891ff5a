// The privacy page: when Lomantis goes online, and every piece of personal
// data it keeps here with its count and its reset (each asked first), the
// two encrypted histories with their sheets, and the privacy-safe
// diagnostic report. Counts, switches and status lines are the stores'.
import QtQuick
import QtQuick.Controls

Flickable {
    id: page
    objectName: "privacyPage"
    contentHeight: form.implicitHeight + 24
    clip: true
    ScrollBar.vertical: ScrollBar {}
    readonly property var v: privacyPage.view || ({})
    readonly property color primary: settings.dark ? "#e8e8ea" : "#1d1d1f"
    readonly property color secondary: settings.dark ? "#9a9aa0" : "#6b6b70"

    component ValueRow: Item {
        property string label
        property string value
        width: parent.width
        height: labelText.implicitHeight
        Text { id: labelText; anchors.left: parent.left; text: label; font.family: "Noto Sans CJK SC"; font.pixelSize: 13; color: page.primary }
        Text {
            anchors.right: parent.right
            text: value; textFormat: Text.PlainText
            font.family: "Noto Sans CJK SC"; font.pixelSize: 13
            color: page.secondary
        }
    }

    // Wraps within the card: the English lines are longer than a row.
    component OnlineLine: Row {
        id: line
        property string symbolName
        property string text
        width: parent ? parent.width : 0
        spacing: 6
        Image { y: 2; width: 13; height: 13; sourceSize: Qt.size(26, 26); source: root.symbol(line.symbolName) }
        Text {
            width: line.width - 19
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: line.text
            font.family: "Noto Sans CJK SC"; font.pixelSize: 12; color: page.primary
        }
    }

    component Destructive: Button { palette.buttonText: enabled ? "#ff3b30" : (settings.dark ? "#6b6b70" : "#b0b0b6") }

    component Confirmation: Dialog {
        property string message
        property string confirmTitle
        property bool destructive: true
        signal confirmed()
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 400
        modal: true
        Caption { width: parent.width; secondary: false; font.pixelSize: 12; text: message }
        footer: DialogButtonBox {
            Button { text: L.t("取消") + L.revision; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button {
                objectName: "confirm"
                text: confirmTitle
                palette.buttonText: destructive ? "#ff3b30" : (settings.dark ? "#e8e8ea" : "#1d1d1f")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: confirmed()
    }

    Column {
        id: form
        x: 20; y: 8
        width: page.width - 40
        spacing: 16

        FormSection {
            title: L.t("什么时候会联网") + L.revision
            OnlineLine { symbolName: "wifi.slash"; text: L.t("打字、浏览结果、翻设置：不联网") + L.revision }
            OnlineLine { symbolName: "return"; text: L.t("网页模式：按下回车，才把关键词交给浏览器") + L.revision }
            OnlineLine { symbolName: "return"; text: L.t("AI 模式：按下回车，才把这条消息发给模型") + L.revision }
            OnlineLine { symbolName: "sparkles"; text: L.t("让 AI 帮我找：打开开关后，本机找不到时按回车才发") + L.revision }
            Caption { text: L.t("除此之外没有别的联网时机。断网时，按名字找应用和文件、内容搜索、计算都照常可用。") + L.revision }
        }

        FormSection {
            title: L.t("排序学习") + L.revision
            ValueRow { label: L.t("已记录") + L.revision; value: page.v.usageCount || "" }
            Caption { text: L.t("只记住「你常用的结果排在前面」，不保存文件名、路径或你搜过什么。") + L.revision }
            Destructive {
                objectName: "clearUsage"
                text: L.t("清除排序学习数据") + L.revision
                enabled: page.v.usageClearEnabled === true
                onClicked: usageDialog.open()
            }
        }

        FormSection {
            title: L.t("固定的结果") + L.revision
            ValueRow { label: L.t("已固定") + L.revision; value: page.v.pinnedCount || "" }
            Caption { text: L.t("固定的结果只在它本来就能被搜到时排得更靠前，不会凭空出现。") + L.revision }
            Destructive {
                objectName: "clearPins"
                text: L.t("全部取消固定") + L.revision
                enabled: page.v.pinsClearEnabled === true
                onClicked: pinsDialog.open()
            }
        }

        FormSection {
            title: L.t("浏览器书签") + L.revision
            Caption { text: L.t("导入的书签用独立密钥加密保存。可以随时在「网页」页停止读取、撤销来源或全部清除。") + L.revision }
            Button {
                objectName: "manageBookmarks"
                text: L.t("查看和管理书签…") + L.revision
                onClicked: settings.selectSection("web")
            }
        }

        FormSection {
            visible: page.v.history !== undefined && page.v.history !== null
            title: L.t("搜索历史") + L.revision
            Switch {
                objectName: "historySwitch"
                text: L.t("记录我搜过并打开过的名字") + L.revision
                checked: !!(page.v.history && page.v.history.enabled)
                onToggled: {
                    if (checked) {
                        checked = Qt.binding(() => !!(page.v.history && page.v.history.enabled))
                        enableHistoryDialog.open()
                    } else {
                        privacyPage.setLocalHistoryEnabled(false)
                    }
                }
            }
            Column {
                width: parent.width
                spacing: 5
                Caption { secondary: false; text: L.t("开启后：能回看你搜过并打开过什么，方便重复查找。") + L.revision }
                Caption { secondary: false; text: L.t("关闭后：不记录任何查询，这里会一直是空的。") + L.revision }
                Caption { text: L.t("只记你从本机结果真正打开过的名字；内容、网页、AI 和计算输入都不记。最多 200 条、保留 30 天，用本机密钥加密。") + L.revision }
            }
            Item {
                width: parent.width
                height: historyButtons.implicitHeight
                Row {
                    id: historyButtons
                    spacing: 8
                    Button {
                        objectName: "showHistory"
                        text: L.t("查看本机搜索历史…") + L.revision
                        enabled: !!(page.v.history && page.v.history.buttonsEnabled)
                        onClicked: historySheet.open()
                    }
                    Destructive {
                        text: L.t("全部清除") + L.revision
                        enabled: !!(page.v.history && page.v.history.buttonsEnabled)
                        onClicked: clearHistoryDialog.open()
                    }
                }
                Caption {
                    anchors.right: parent.right; anchors.verticalCenter: parent.verticalCenter
                    width: implicitWidth; wrapMode: Text.NoWrap
                    text: page.v.history ? page.v.history.count : ""
                }
            }
            Caption {
                objectName: "historyStatus"
                visible: !!(page.v.history && page.v.history.status)
                text: page.v.history && page.v.history.status || ""
            }
        }

        FormSection {
            visible: page.v.calculation !== undefined && page.v.calculation !== null
            title: L.t("计算历史") + L.revision
            Switch {
                objectName: "calculationSwitch"
                text: L.t("记录算过的算式") + L.revision
                checked: !!(page.v.calculation && page.v.calculation.enabled)
                onToggled: {
                    if (checked) {
                        privacyPage.setCalculationHistoryEnabled(true)
                    } else {
                        // Switching off erases the history: asked first.
                        checked = Qt.binding(() => !!(page.v.calculation && page.v.calculation.enabled))
                        disableCalculationDialog.open()
                    }
                }
            }
            Column {
                width: parent.width
                spacing: 5
                Caption { secondary: false; text: L.t("开启后：算过的算式会留在这里，可以随时翻回去复制。") + L.revision }
                Caption { secondary: false; text: L.t("关闭后：不保存，关掉搜索窗就没了。") + L.revision }
                Caption { text: L.t("只保存你主动提交的本机计算，最多 200 条、保留 30 天，用本机密钥加密，不上传。") + L.revision }
            }
            Item {
                width: parent.width
                height: calculationButtons.implicitHeight
                Row {
                    id: calculationButtons
                    spacing: 8
                    Button {
                        objectName: "showCalculationHistory"
                        text: L.t("查看计算历史…") + L.revision
                        enabled: !!(page.v.calculation && page.v.calculation.buttonsEnabled)
                        onClicked: calculationSheet.open()
                    }
                    Destructive {
                        text: L.t("清除计算历史") + L.revision
                        enabled: !!(page.v.calculation && page.v.calculation.buttonsEnabled)
                        onClicked: clearCalculationDialog.open()
                    }
                }
                Caption {
                    anchors.right: parent.right; anchors.verticalCenter: parent.verticalCenter
                    width: implicitWidth; wrapMode: Text.NoWrap
                    text: page.v.calculation ? page.v.calculation.count : ""
                }
            }
            Caption {
                objectName: "calculationStatus"
                visible: !!(page.v.calculation && page.v.calculation.status)
                text: page.v.calculation && page.v.calculation.status || ""
            }
        }

        FormSection {
            title: L.t("别名") + L.revision
            ValueRow { label: L.t("已保存") + L.revision; value: page.v.aliasCount || "" }
            Caption { text: L.t("你给应用、文件或文件夹起的另一个名字。删掉别名不会影响原文件。") + L.revision }
            Destructive {
                objectName: "clearAliases"
                text: L.t("清除全部别名") + L.revision
                enabled: page.v.aliasClearEnabled === true
                onClicked: aliasDialog.open()
            }
        }

        FormSection {
            title: L.t("网页与 AI 设置") + L.revision
            ValueRow { label: L.t("网页搜索引擎") + L.revision; value: page.v.webEngine || "" }
            Destructive {
                objectName: "resetWebEngine"
                text: L.t("恢复网页引擎默认值") + L.revision
                onClicked: webDialog.open()
            }
            ValueRow { visible: !!page.v.aiSummary; label: L.t("AI 配置") + L.revision; value: page.v.aiSummary || "" }
            Destructive {
                objectName: "clearAI"
                visible: !!page.v.aiSummary
                text: L.t("清除完整 AI 配置") + L.revision
                onClicked: aiDialog.open()
            }
            Caption { objectName: "aiStatus"; visible: !!page.v.aiStatus; text: page.v.aiStatus || "" }
        }

        FormSection {
            title: L.t("支持与诊断") + L.revision
            Caption {
                secondary: false; font.pixelSize: 12
                text: L.t("导出的报告只包含版本、系统环境和设置数量，不包含搜索词、文件名、完整路径、AI 对话、接口详情或 API Key。") + L.revision
            }
            Button {
                objectName: "exportReport"
                text: L.t("导出脱敏诊断报告…") + L.revision
                icon.source: root.symbol("arrow.up.right.square")
                onClicked: privacyPage.exportDiagnosticReport()
            }
            TextEdit {
                objectName: "exportMessage"
                visible: !!model.diagnosticExportMessage
                width: parent.width
                readOnly: true; selectByMouse: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                text: model.diagnosticExportMessage ? L.composite(model.diagnosticExportMessage) + L.revision : ""
                font.family: "Noto Sans CJK SC"; font.pixelSize: 11
                color: page.secondary
            }
        }
    }

    Confirmation {
        id: usageDialog
        objectName: "usageDialog"
        title: L.t("确定清除本地使用学习数据？") + L.revision
        message: L.t("这会重置按使用频率产生的排序提升，不会删除任何文件。") + L.revision
        confirmTitle: L.t("清除") + L.revision
        onConfirmed: privacyPage.clearUsageLearning()
    }
    Confirmation {
        id: enableHistoryDialog
        objectName: "enableHistoryDialog"
        destructive: false
        title: L.t("开启本机名称搜索历史？") + L.revision
        message: L.t("只记录你主动打开本机结果时的原始查询。数据加密保存在这台电脑，最多 200 条并在 30 天后自动删除，可逐条或全部清除。") + L.revision
        confirmTitle: L.t("确认开启") + L.revision
        onConfirmed: privacyPage.setLocalHistoryEnabled(true)
    }
    Confirmation {
        id: clearHistoryDialog
        objectName: "clearHistoryDialog"
        title: L.t("确定清除全部本机搜索历史？") + L.revision
        message: L.t("这不会清除结果使用学习，也不会删除任何文件。") + L.revision
        confirmTitle: L.t("清除加密历史") + L.revision
        onConfirmed: privacyPage.clearLocalHistory()
    }
    Confirmation {
        id: pinsDialog
        objectName: "pinsDialog"
        title: L.t("确定清除全部固定结果？") + L.revision
        message: L.t("这只会移除固定排序，不会删除应用、文件或文件夹。") + L.revision
        confirmTitle: L.t("清除") + L.revision
        onConfirmed: privacyPage.clearPinnedResults()
    }
    Confirmation {
        id: clearCalculationDialog
        objectName: "clearCalculationDialog"
        title: L.t("确定清除计算历史？") + L.revision
        message: L.t("这只会删除这台电脑上加密保存的计算记录，不会影响应用、文件或当前算式。") + L.revision
        confirmTitle: L.t("清除") + L.revision
        onConfirmed: privacyPage.clearCalculationHistory()
    }
    Confirmation {
        id: disableCalculationDialog
        objectName: "disableCalculationDialog"
        title: L.t("关闭并清除计算历史？") + L.revision
        message: L.t("关闭后会删除这台电脑上加密保存的全部计算记录，不会影响应用、文件或当前算式。") + L.revision
        confirmTitle: L.t("关闭并清除") + L.revision
        onConfirmed: privacyPage.setCalculationHistoryEnabled(false)
    }
    Confirmation {
        id: aliasDialog
        objectName: "aliasDialog"
        title: L.t("确定清除全部应用、文件和文件夹别名？") + L.revision
        message: L.t("这不会删除应用、文件或文件夹，只会移除岚衡中保存的别名。") + L.revision
        confirmTitle: L.t("清除") + L.revision
        onConfirmed: privacyPage.clearAliases()
    }
    Confirmation {
        id: webDialog
        objectName: "webDialog"
        title: L.t("确定恢复网页搜索引擎默认值？") + L.revision
        message: L.t("这只清除搜索引擎偏好，不会打开网页或删除浏览器数据。") + L.revision
        confirmTitle: L.t("恢复默认") + L.revision
        onConfirmed: privacyPage.resetWebEngine()
    }
    Confirmation {
        id: aiDialog
        objectName: "aiDialog"
        title: L.t("确定清除完整 AI 配置？") + L.revision
        message: L.t("这会删除所有 AI 配置及对应的系统密钥环密钥，无法恢复；问答与语义理解会同时停止使用。") + L.revision
        confirmTitle: L.t("清除配置和密钥") + L.revision
        onConfirmed: privacyPage.clearAIConfiguration()
    }

    HistorySheet {
        id: historySheet
        objectName: "historySheet"
        title: L.t("本机名称搜索历史") + L.revision
        subtitle: L.t("加密保存在这台电脑；不会出现在空白搜索浮窗。") + L.revision
        emptyTitle: L.t("没有本机搜索历史") + L.revision
        emptySymbol: "clock"
        emptyDetail: L.t("只有开启记录后，从本机名称结果执行打开的查询才会出现在这里。") + L.revision
        rows: page.v.historyRows || []
        status: ""
        returnCloses: true
        onDeleteRow: id => privacyPage.deleteLocalHistoryEntry(id)
    }
    HistorySheet {
        id: calculationSheet
        objectName: "calculationSheet"
        calculation: true
        title: L.t("计算历史") + L.revision
        subtitle: L.t("加密保存在这台电脑；点击记录只会恢复输入。") + L.revision
        emptyTitle: L.t("暂无计算历史") + L.revision
        emptySymbol: "clock.arrow.circlepath"
        emptyDetail: ""
        rows: page.v.calculationRows || []
        status: page.v.calculation && page.v.calculation.status || ""
        onDeleteRow: id => privacyPage.deleteCalculationEntry(id)
        onChooseRow: query => { privacyPage.restoreCalculation(query); calculationSheet.close() }
    }
}
