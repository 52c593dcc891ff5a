// A sheet listing one of the two encrypted histories, newest first: the
// local name-search history (each query readable and copyable, deleted by
// its trash button) or the calculation history (choosing a row restores
// its query into the search field without running it; "删除" in its
// context menu deletes it). Queries are shown as typed; dates in the
// desktop's locale.
import QtQuick
import QtQuick.Controls

Popup {
    id: sheet
    property bool calculation: false
    property string title
    property string subtitle
    property string emptyTitle
    property string emptySymbol
    property string emptyDetail
    property var rows: []
    property string status
    property bool returnCloses: false
    signal deleteRow(string id)
    signal chooseRow(string query)
    readonly property color primary: settings.dark ? "#e8e8ea" : "#1d1d1f"
    readonly property color secondary: settings.dark ? "#9a9aa0" : "#6b6b70"
    readonly property color tertiary: settings.dark ? "#6b6b70" : "#a0a0a6"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 560; height: 420
    modal: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    background: Rectangle { radius: 10; color: settings.dark ? "#2a2a2d" : "#ffffff"; border.color: settings.dark ? "#3a3a3e" : "#d8d8dc" }
    onOpened: content.forceActiveFocus()

    function dateText(ms) { return new Date(ms).toLocaleString(Qt.locale(), Locale.ShortFormat) }

    Column {
        id: content
        anchors.fill: parent
        focus: true
        Keys.onReturnPressed: if (sheet.returnCloses) sheet.close()
        Keys.onEnterPressed: if (sheet.returnCloses) sheet.close()
        Item {
            width: parent.width
            height: header.implicitHeight + 32
            Column {
                id: header
                x: 16; y: 16
                width: parent.width - 32 - doneButton.width - 8
                spacing: 3
                Text { text: sheet.title; font.family: "Noto Sans CJK SC"; font.pixelSize: 14; font.weight: Font.DemiBold; color: sheet.primary }
                Caption { text: sheet.subtitle }
            }
            Button {
                id: doneButton
                objectName: "done"
                anchors.right: parent.right; anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                highlighted: sheet.returnCloses
                text: L.t("完成") + L.revision
                onClicked: sheet.close()
            }
        }
        Rectangle { width: parent.width; height: 1; color: settings.dark ? "#3a3a3e" : "#e2e2e6" }
        Caption {
            objectName: "sheetStatus"
            visible: sheet.status !== ""
            x: 16; width: parent.width - 32
            topPadding: 6; bottomPadding: 6
            color: "#ff9500"
            text: sheet.status
        }
        Item {
            width: parent.width
            height: sheet.height - y
            Column {
                visible: sheet.rows.length === 0
                anchors.centerIn: parent
                width: parent.width - 80
                spacing: 8
                Image { anchors.horizontalCenter: parent.horizontalCenter; width: 32; height: 32; sourceSize: Qt.size(64, 64); source: root.symbol(sheet.emptySymbol) }
                Text {
                    width: parent.width; horizontalAlignment: Text.AlignHCenter
                    text: sheet.emptyTitle
                    font.family: "Noto Sans CJK SC"; font.pixelSize: 15; font.weight: Font.DemiBold; color: sheet.primary
                }
                Caption { visible: sheet.emptyDetail !== ""; horizontalAlignment: Text.AlignHCenter; text: sheet.emptyDetail }
            }
            ListView {
                objectName: "historyRows"
                visible: sheet.rows.length > 0
                anchors.fill: parent
                anchors.margins: 8
                clip: true
                spacing: 2
                model: sheet.rows
                ScrollBar.vertical: ScrollBar {}
                delegate: Item {
                    required property var modelData
                    width: ListView.view.width
                    height: row.implicitHeight + 8
                    Rectangle {
                        anchors.fill: parent
                        radius: 6
                        color: hover.hovered && sheet.calculation ? (settings.dark ? "#3a3a3e" : "#f0f0f3") : "transparent"
                    }
                    HoverHandler { id: hover }
                    MouseArea {
                        enabled: sheet.calculation
                        anchors.fill: parent
                        acceptedButtons: Qt.LeftButton | Qt.RightButton
                        Accessible.role: Accessible.Button
                        Accessible.name: L.t("恢复计算：%@").replace("%@", modelData.query) + L.revision
                        Accessible.description: L.t("按下后只恢复输入，不会自动执行。") + L.revision
                        onClicked: mouse => {
                            if (mouse.button === Qt.RightButton) rowMenu.popup()
                            else sheet.chooseRow(modelData.query)
                        }
                        Menu {
                            id: rowMenu
                            MenuItem { text: L.t("删除") + L.revision; onTriggered: sheet.deleteRow(modelData.id) }
                        }
                    }
                    Row {
                        id: row
                        x: 8; y: 4
                        width: parent.width - 16
                        spacing: 12
                        Column {
                            width: parent.width - (trash.visible ? trash.width + 12 : 0)
                            spacing: 4
                            TextEdit {
                                visible: !sheet.calculation
                                width: parent.width
                                height: Math.min(implicitHeight, 3 * 18)
                                clip: true
                                readOnly: true; selectByMouse: true
                                wrapMode: TextEdit.Wrap
                                textFormat: TextEdit.PlainText
                                text: modelData.query
                                font.family: "Noto Sans CJK SC"; font.pixelSize: 13
                                color: sheet.primary
                            }
                            Text {
                                visible: sheet.calculation
                                width: parent.width
                                elide: Text.ElideRight
                                textFormat: Text.PlainText
                                text: modelData.query
                                font.family: "Noto Sans CJK SC"; font.pixelSize: 13
                                color: sheet.primary
                            }
                            Caption { visible: sheet.calculation; text: modelData.detail || ""; elide: Text.ElideRight; wrapMode: Text.NoWrap }
                            Caption {
                                text: sheet.dateText(modelData.date)
                                font.pixelSize: sheet.calculation ? 10 : 11
                                color: sheet.calculation ? sheet.tertiary : sheet.secondary
                            }
                        }
                        ToolButton {
                            id: trash
                            visible: !sheet.calculation
                            icon.source: root.symbol("trash", "ff3b30")
                            ToolTip.visible: hovered
                            ToolTip.text: L.t("删除这一条历史") + L.revision
                            Accessible.name: L.t("删除这一条历史") + L.revision
                            onClicked: sheet.deleteRow(modelData.id)
                        }
                    }
                }
            }
        }
    }
}
