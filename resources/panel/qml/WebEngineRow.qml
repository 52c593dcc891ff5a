// Web mode's first strip: "搜索引擎" and the control that shows the engine in
// use and lists the others, with the way to the custom engines' settings.
import QtQml
import QtQuick
import QtQuick.Controls.Basic

Rectangle {
    id: row
    property var view
    property string fontFamily
    signal engineChosen()
    readonly property var w: view.webEngine
    objectName: "webEngineRow"
    height: implicitHeight
    implicitHeight: 46
    color: Qt.rgba(view.primary === "#ffffff" ? 1 : 0, view.primary === "#ffffff" ? 1 : 0, view.primary === "#ffffff" ? 1 : 0, 0.025)

    SymbolLabel {
        x: 18
        anchors.verticalCenter: parent.verticalCenter
        symbol: row.w.labelSymbol; text: row.w.label
        color: row.view.secondary; fontFamily: row.fontFamily
    }
    Rectangle {
        id: face
        objectName: "webEngineControl"
        anchors.right: parent.right; anchors.rightMargin: 18
        anchors.verticalCenter: parent.verticalCenter
        width: faceRow.implicitWidth + 20; height: 28; radius: 9
        color: row.w.tint
        activeFocusOnTab: true
        Accessible.role: Accessible.ButtonMenu
        Accessible.name: row.w.accessibleName
        Accessible.onPressAction: menu.open()
        Keys.onSpacePressed: menu.open()
        Keys.onReturnPressed: menu.open()
        Rectangle {
            anchors.fill: parent; anchors.margins: -2; radius: 11; color: "transparent"
            border.width: 2; border.color: Qt.rgba(face.color.r, face.color.g, face.color.b, 0.6)
            visible: face.activeFocus
        }
        Row {
            id: faceRow
            anchors.centerIn: parent
            spacing: 5
            Text {
                text: row.w.title; textFormat: Text.PlainText
                font.family: row.fontFamily; font.pixelSize: 12; font.weight: Font.Medium
                color: "white"
                anchors.verticalCenter: parent.verticalCenter
            }
            Image { source: row.w.chevronSymbol; width: 9; height: 9; sourceSize: Qt.size(18, 18); anchors.verticalCenter: parent.verticalCenter }
        }
        MouseArea { anchors.fill: parent; onClicked: menu.opened ? menu.close() : menu.open() }

        Menu {
            id: menu
            objectName: "webEngineMenu"
            // A press on the control itself leaves the menu to its click,
            // which closes it (closed by the press, the click would open it again).
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
            // Closed, the menu leaves the keyboard to no item: it goes back to
            // the query field, unless the control (reached by Tab) has it.
            onClosed: if (!face.activeFocus) row.engineChosen()
            y: face.height + 4
            x: face.width - width
            background: Rectangle {
                implicitWidth: 200
                color: row.view.background
                radius: 8
                border.width: 1
                border.color: Qt.rgba(0.5, 0.5, 0.5, 0.25)
            }
            Instantiator {
                model: row.w.entries
                onObjectAdded: (index, object) => menu.insertItem(index, object)
                onObjectRemoved: (index, object) => menu.removeItem(object)
                delegate: MenuItem {
                    required property var modelData
                    objectName: "webEngineEntry"
                    text: modelData.title
                    contentItem: Text {
                        leftPadding: 20
                        text: modelData.title; textFormat: Text.PlainText
                        font.family: row.fontFamily; font.pixelSize: 12
                        color: row.view.primary
                        verticalAlignment: Text.AlignVCenter
                        Image {
                            visible: modelData.checked
                            source: row.w.checkSymbol
                            width: 12; height: 12; sourceSize: Qt.size(24, 24)
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    onTriggered: { panelActions.chooseWebEngine(modelData.id); row.engineChosen() }
                }
            }
            MenuSeparator {}
            MenuItem {
                contentItem: Text {
                    leftPadding: 20
                    text: row.w.manage; textFormat: Text.PlainText
                    font.family: row.fontFamily; font.pixelSize: 12
                    color: row.view.primary
                    verticalAlignment: Text.AlignVCenter
                }
                onTriggered: panelActions.manageCustomWebEngines()
            }
        }
    }
}
