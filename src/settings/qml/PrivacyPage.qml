// The privacy page's support section: the privacy-safe diagnostic report.
import QtQuick
import QtQuick.Controls

Flickable {
    id: page
    objectName: "privacyPage"
    contentHeight: form.implicitHeight + 24
    clip: true
    Column {
        id: form
        x: 20; y: 8
        width: page.width - 40
        spacing: 16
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
                onClicked: settings.exportDiagnosticReport()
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
                color: settings.dark ? "#9a9aa0" : "#6b6b70"
            }
        }
    }
}
