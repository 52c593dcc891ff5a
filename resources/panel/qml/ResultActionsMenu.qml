// The layer over the palette that lists what can be done with the selected
// row. A click on the dimmed backdrop closes it; Up and Down move between
// the entries, Tab goes round them, Return or Space runs the focused one.
import QtQuick

Item {
    id: menu
    property var view
    property string fontFamily
    readonly property var m: view.actionsMenu
    objectName: "resultActionsMenu"
    visible: m.shown
    Accessible.role: Accessible.Dialog
    Accessible.name: m.shown ? m.accessibleName : ""

    // The first entry takes the keyboard once the card exists.
    function focusFirstEntry() { if (entries.count > 0 && entries.itemAt(0)) entries.itemAt(0).forceActiveFocus() }
    function focusEntry(index) {
        const count = entries.count
        if (count === 0) return
        const item = entries.itemAt((index + count) % count)
        if (item) item.forceActiveFocus()
    }

    Rectangle {  // backdrop
        anchors.fill: parent
        color: "black"; opacity: 0.18
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; onClicked: panelActions.closeActions() }
    }
    Rectangle {  // shadow
        anchors.fill: card; anchors.topMargin: 6; anchors.bottomMargin: -6
        radius: 14; color: "black"; opacity: 0.10
    }
    Rectangle {
        id: card
        anchors.centerIn: parent
        width: 300
        height: column.implicitHeight + 12
        radius: 14
        color: menu.view.background
        border.width: 1
        border.color: Qt.rgba(0.5, 0.5, 0.5, 0.2)
        MouseArea { anchors.fill: parent }  // clicks between entries stay on the card

        Column {
            id: column
            x: 6; y: 6
            width: parent.width - 12
            spacing: 2
            Row {  // header: the row's symbol and title
                x: 10
                width: parent.width - 20
                height: 33
                spacing: 9
                Image {
                    source: menu.m.shown ? menu.m.symbol : ""
                    width: 16; height: 16; sourceSize: Qt.size(32, 32)
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    objectName: "actionsMenuTitle"
                    width: parent.width - 25
                    text: menu.m.shown ? menu.m.title : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    font.family: menu.fontFamily; font.pixelSize: 13; font.weight: Font.DemiBold
                    color: menu.view.primary
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            Rectangle { x: 6; width: parent.width - 12; height: 1; color: Qt.rgba(0.5, 0.5, 0.5, 0.3) }
            Item { width: 1; height: 4 }
            Repeater {
                id: entries
                model: menu.m.shown ? menu.m.entries : []
                delegate: Rectangle {
                    id: entry
                    required property var modelData
                    required property int index
                    objectName: "resultAction:" + modelData.name
                    width: column.width
                    height: 30
                    radius: 7
                    activeFocusOnTab: true
                    color: entry.activeFocus ? Qt.rgba(0.5, 0.5, 0.5, 0.16) : (hover.containsMouse ? Qt.rgba(0.5, 0.5, 0.5, 0.09) : "transparent")
                    Accessible.role: Accessible.MenuItem
                    Accessible.name: modelData.title
                    Accessible.onPressAction: panelActions.performResultAction(modelData.action)
                    Keys.onReturnPressed: panelActions.performResultAction(modelData.action)
                    Keys.onEnterPressed: panelActions.performResultAction(modelData.action)
                    Keys.onSpacePressed: panelActions.performResultAction(modelData.action)
                    Keys.onUpPressed: menu.focusEntry(index - 1)
                    Keys.onDownPressed: menu.focusEntry(index + 1)
                    Keys.onTabPressed: menu.focusEntry(index + 1)
                    Keys.onBacktabPressed: menu.focusEntry(index - 1)
                    Image {
                        x: 10
                        source: modelData.symbol
                        width: 14; height: 14; sourceSize: Qt.size(28, 28)
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        x: 34
                        width: parent.width - 44 - shortcut.width
                        text: modelData.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.family: menu.fontFamily; font.pixelSize: 13
                        color: menu.view.primary
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        id: shortcut
                        anchors.right: parent.right; anchors.rightMargin: 10
                        text: modelData.shortcut
                        textFormat: Text.PlainText
                        font.family: menu.fontFamily; font.pixelSize: 11
                        color: menu.view.tertiary
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    MouseArea {
                        id: hover
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: panelActions.performResultAction(modelData.action)
                    }
                }
            }
        }
    }
}
