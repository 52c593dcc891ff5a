// Web mode's first strip: "搜索引擎" and the control that shows the engine in
// use and lists the others, with the way to the custom engines' settings.
import QtQml
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window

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
        // A press on the control while the menu is open takes the keyboard
        // back to the palette, which closes the menu: the click then leaves
        // it closed rather than opening it again.
        MouseArea {
            property bool menuWasOpen: false
            anchors.fill: parent
            onPressed: menuWasOpen = menu.opened
            onClicked: if (menuWasOpen) menu.close(); else menu.open()
        }

        // The menu goes with the palette, and as the palette takes the
        // keyboard back (a press on it, another window).
        Connections {
            target: row.Window.window
            function onVisibleChanged() { if (row.Window.window && !row.Window.window.visible) menu.close() }
        }
        Connections {
            target: typeof panelController === "undefined" ? null : panelController
            function onKeyboardBackFromPopup() { menu.close() }
        }
        // The screen the control is on, for placing the menu.
        readonly property rect screenArea: Qt.rect(Screen.virtualX, Screen.virtualY, Screen.width, Screen.height)

        // The menu has a window of its own, so the palette's edge (the
        // palette may be short) never cuts it: below the control where it
        // fits on the screen, else above it, its right edge under the
        // control's. Open, it has the keyboard; closed, the palette has it back.
        Window {
            id: menuWindow
            objectName: "webEngineMenuWindow"
            flags: Qt.Popup | Qt.FramelessWindowHint | Qt.NoDropShadowWindowHint | Qt.X11BypassWindowManagerHint
            transientParent: row.Window.window
            color: "transparent"
            width: Math.max(1, menu.width)
            height: Math.max(1, menu.height)

            function place() {
                const below = face.mapToGlobal(face.width, face.height + 4)
                const above = face.mapToGlobal(face.width, -4)
                const area = face.screenArea
                x = Math.round(Math.max(area.x, Math.min(below.x - width, area.x + area.width - width)))
                y = Math.round(below.y + height <= area.y + area.height ? below.y
                                                                        : Math.max(area.y, above.y - height))
            }

            Menu {
                id: menu
                objectName: "webEngineMenu"
                // A press on the control itself leaves the menu to its click,
                // which closes it (closed by the press, the click would open it again).
                closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
                x: 0; y: 0
                onAboutToShow: {
                    menuWindow.place()
                    menuWindow.show()
                    menuWindow.raise()
                    menuWindow.requestActivate()
                }
                // Closed, the menu leaves the keyboard to no item: it goes back to
                // the query field, unless the control (reached by Tab) has it.
                onClosed: {
                    menuWindow.hide()
                    if (row.Window.window) row.Window.window.requestActivate()
                    if (!face.activeFocus) row.engineChosen()
                }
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
                MenuSeparator { objectName: "webEngineSeparator" }
                MenuItem {
                    objectName: "webEngineManage"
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
}
