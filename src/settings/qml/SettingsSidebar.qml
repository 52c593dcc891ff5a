// One row per section; the shown page's row is tinted. Up and Down move
// between rows while the sidebar has the keyboard.
import QtQuick
import QtQuick.Controls

Rectangle {
    id: sidebar
    color: settings.dark ? "#252527" : "#e9e9ed"
    readonly property var rows: root.view.sidebar

    function move(step) {
        for (let i = 0; i < rows.length; ++i) {
            if (rows[i].selected) {
                const next = Math.max(0, Math.min(rows.length - 1, i + step))
                settings.selectSection(rows[next].section)
                return
            }
        }
    }

    FocusScope {
        id: keys
        objectName: "sidebar"
        anchors.fill: parent
        focus: true
        activeFocusOnTab: true
        Keys.onUpPressed: sidebar.move(-1)
        Keys.onDownPressed: sidebar.move(1)

        Column {
            x: 10; y: 12
            width: parent.width - 20
            spacing: 2
            Repeater {
                model: sidebar.rows
                delegate: Rectangle {
                    required property var modelData
                    width: parent.width
                    height: 30
                    radius: 8
                    color: modelData.selected ? Qt.rgba(0.0, 0.48, 1.0, 0.13) : "transparent"
                    border.width: keys.activeFocus && modelData.selected ? 1 : 0
                    border.color: "#0a84ff"
                    Accessible.role: Accessible.PageTab
                    Accessible.name: modelData.title
                    Accessible.selected: modelData.selected
                    Row {
                        x: 10
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 9
                        Image {
                            width: 16; height: 16
                            sourceSize: Qt.size(32, 32)
                            anchors.verticalCenter: parent.verticalCenter
                            source: root.symbol(modelData.symbol, modelData.selected ? "0a84ff" : "8e8e93")
                        }
                        Text {
                            text: modelData.title
                            textFormat: Text.PlainText
                            font.family: "Noto Sans CJK SC"
                            font.pixelSize: 13
                            font.weight: Font.Medium
                            elide: Text.ElideRight
                            color: modelData.selected ? "#0a84ff" : (settings.dark ? "#a0a0a6" : "#6b6b70")
                        }
                    }
                    MouseArea {
                        id: hover
                        anchors.fill: parent
                        hoverEnabled: true
                        // The keyboard first: choosing the section rebuilds
                        // these rows, this one with them.
                        onClicked: {
                            const section = modelData.section
                            keys.forceActiveFocus()
                            settings.selectSection(section)
                        }
                        ToolTip.visible: hover.containsMouse
                        ToolTip.delay: 600
                        ToolTip.text: modelData.title
                    }
                }
            }
        }
    }
}
