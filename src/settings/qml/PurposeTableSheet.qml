// The application purpose table: every installed application with its
// purpose and where it comes from; for one unregistered application a
// draft can be asked of the model (only its name is sent), reviewed and
// saved on this computer. The state is the controller's purpose table.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Popup {
    id: sheet
    objectName: "purposeTableSheet"
    readonly property var p: (aiPage.view && aiPage.view.purposes) || ({})
    readonly property color primary: settings.dark ? "#e8e8ea" : "#1d1d1f"
    readonly property color secondary: settings.dark ? "#9a9aa0" : "#6b6b70"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 760; height: 520
    modal: true
    padding: 20
    visible: p.open === true
    closePolicy: Popup.CloseOnEscape
    onClosed: if (p.open === true) aiPage.closePurposeTable()
    background: Rectangle { radius: 10; color: settings.dark ? "#2a2a2d" : "#ffffff"; border.color: settings.dark ? "#3a3a3e" : "#d8d8dc" }

    // The source column is as wide as its longest label in this language.
    readonly property real sourceWidth: Math.max(88, Math.ceil(Math.max(builtInLabel.advanceWidth, savedLabel.advanceWidth,
                                                                        unregisteredLabel.advanceWidth)) + 12)
    readonly property real nameWidth: 220
    TextMetrics { id: builtInLabel; font.family: "Noto Sans CJK SC"; font.pixelSize: 12; text: L.t("内置") + L.revision }
    TextMetrics { id: savedLabel; font.family: "Noto Sans CJK SC"; font.pixelSize: 12; text: L.t("本机保存") + L.revision }
    TextMetrics { id: unregisteredLabel; font.family: "Noto Sans CJK SC"; font.pixelSize: 12; text: L.t("未登记") + L.revision }

    // The table gives up height to the detail pane and the status line,
    // which always stay inside the sheet.
    ColumnLayout {
        anchors.fill: parent
        spacing: 12
        Row {
            Layout.fillWidth: true
            Text {
                width: parent.width - closeButton.width
                anchors.verticalCenter: parent.verticalCenter
                text: L.t("应用资料表") + L.revision
                font.family: "Noto Sans CJK SC"; font.pixelSize: 18; font.weight: Font.DemiBold
                color: sheet.primary
            }
            Button { id: closeButton; objectName: "closePurposeTable"; text: L.t("关闭") + L.revision; onClicked: aiPage.closePurposeTable() }
        }
        Row {
            Layout.fillWidth: true
            spacing: 0
            Repeater {
                model: [[L.t("名称") + L.revision, sheet.nameWidth], [L.t("来源") + L.revision, sheet.sourceWidth],
                        [L.t("用途") + L.revision, table.width - sheet.nameWidth - sheet.sourceWidth]]
                delegate: Text {
                    required property var modelData
                    width: modelData[1]
                    leftPadding: 6
                    text: modelData[0]
                    font.family: "Noto Sans CJK SC"; font.pixelSize: 11; font.weight: Font.DemiBold
                    color: sheet.secondary
                }
            }
        }
        ListView {
            id: table
            objectName: "purposeRows"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 100
            clip: true
            model: sheet.p.rows || []
            ScrollBar.vertical: ScrollBar {}
            delegate: Rectangle {
                required property var modelData
                width: table.width
                height: 36
                color: sheet.p.selectedID === modelData.id ? Qt.rgba(0.04, 0.52, 1.0, 0.18) : "transparent"
                radius: 4
                MouseArea { anchors.fill: parent; onClicked: aiPage.selectPurposeRow(modelData.id) }
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    Text { width: sheet.nameWidth; leftPadding: 6; elide: Text.ElideRight; text: modelData.title; textFormat: Text.PlainText
                           font.family: "Noto Sans CJK SC"; font.pixelSize: 12; color: sheet.primary }
                    Text { width: sheet.sourceWidth; leftPadding: 6; text: modelData.origin; textFormat: Text.PlainText
                           font.family: "Noto Sans CJK SC"; font.pixelSize: 12; color: sheet.secondary }
                    Text { width: table.width - sheet.nameWidth - sheet.sourceWidth; leftPadding: 6; maximumLineCount: 2
                           wrapMode: Text.Wrap; elide: Text.ElideRight
                           text: modelData.purpose; textFormat: Text.PlainText
                           font.family: "Noto Sans CJK SC"; font.pixelSize: 12; color: sheet.primary }
                }
            }
        }
        Column {
            visible: sheet.p.detail !== null && sheet.p.detail !== undefined
            Layout.fillWidth: true
            spacing: 8
            readonly property var d: sheet.p.detail || ({})
            Text { width: parent.width; wrapMode: Text.Wrap; text: parent.d.nameToSend || ""; textFormat: Text.PlainText; font.family: "Noto Sans CJK SC"; font.pixelSize: 12; color: sheet.primary }
            Caption { text: sheet.p.service || "" }
            Button {
                objectName: "sendPurposeName"
                visible: parent.d.button === "send"
                enabled: parent.d.sendEnabled === true
                text: L.t("发送这一个名称") + L.revision
                onClicked: aiPage.requestPurposeDraft()
            }
            Button {
                objectName: "deleteSavedPurpose"
                visible: parent.d.button === "delete"
                text: L.t("删除本机用途") + L.revision
                onClicked: aiPage.deleteSavedPurpose()
            }
            Text {
                visible: !!parent.d.draft
                width: parent.width
                wrapMode: Text.Wrap
                text: parent.d.draft || ""; textFormat: Text.PlainText
                font.family: "Noto Sans CJK SC"; font.pixelSize: 12; color: sheet.primary
            }
            Row {
                visible: !!parent.d.draft
                spacing: 8
                Button { objectName: "savePurposeDraft"; text: L.t("保存到本机") + L.revision; onClicked: aiPage.savePurposeDraft() }
                Button { text: L.t("放弃") + L.revision; onClicked: aiPage.discardPurposeDraft() }
            }
        }
        Caption {
            objectName: "purposeStatus"
            Layout.fillWidth: true
            visible: !!(sheet.p.detail && sheet.p.detail.status)
            text: (sheet.p.detail && sheet.p.detail.status) || ""
        }
    }
}
