// One result row: icon, title and subtitle, pin mark, kind label and reason.
// All texts arrive decided and localised, and are drawn as plain text.
import QtQuick

Column {
    id: entry
    required property int index
    required property string title
    required property string subtitle
    required property string kindLabel
    required property string reason
    required property string iconSource
    required property bool showsFileIcon
    required property bool pinned
    required property bool selected
    required property bool sectionHead
    required property string accessibleName
    required property string accessibleHint
    property var view
    property string cjkFont
    objectName: "resultRow"
    spacing: 3

    Row {
        visible: entry.sectionHead
        height: visible ? 21 : 0
        x: 10; spacing: 6
        Image { source: entry.view.suggestionSymbol; width: 12; height: 12; sourceSize: Qt.size(24, 24); anchors.verticalCenter: parent.verticalCenter }
        Text { text: entry.view.suggestionHead; textFormat: Text.PlainText; font.family: entry.cjkFont; font.pixelSize: 11; font.weight: Font.Medium; color: entry.view.secondary }
        Text { text: entry.view.suggestionDetail; textFormat: Text.PlainText; font.family: entry.cjkFont; font.pixelSize: 11; color: entry.view.tertiary }
    }

    Rectangle {
        width: entry.width; height: 56; radius: 10
        color: "transparent"
        Rectangle { anchors.fill: parent; radius: 10; visible: entry.selected; color: entry.view.tint; opacity: 0.12 }
        Rectangle { anchors.fill: parent; radius: 10; visible: entry.selected; color: "transparent"; border.width: 1; border.color: entry.view.tint; opacity: 0.28 }
        Accessible.role: Accessible.Button
        Accessible.name: entry.accessibleName
        Accessible.description: entry.accessibleHint
        Accessible.selected: entry.selected

        Rectangle {
            id: icon
            x: 12; width: 36; height: 36; radius: 9
            anchors.verticalCenter: parent.verticalCenter
            color: "transparent"
            Rectangle { anchors.fill: parent; radius: 9; visible: !entry.showsFileIcon; color: entry.view.tint; opacity: 0.12 }
            Image {
                anchors.centerIn: parent
                source: entry.iconSource
                width: entry.showsFileIcon ? 36 : 18; height: width
                sourceSize: Qt.size(width * 2, height * 2)
                fillMode: Image.PreserveAspectFit
            }
        }
        Column {
            x: 61; width: parent.width - 61 - trailing.width - 24
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text { width: parent.width; text: entry.title; textFormat: Text.PlainText; elide: Text.ElideRight; font.family: entry.cjkFont; font.pixelSize: 14; font.weight: Font.DemiBold; color: entry.view.primary }
            Text { width: parent.width; text: entry.subtitle; textFormat: Text.PlainText; elide: Text.ElideMiddle; font.family: entry.cjkFont; font.pixelSize: 12; color: entry.view.secondary }
        }
        Row {
            id: trailing
            anchors.right: parent.right; anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 5
            Image { visible: entry.pinned; source: entry.view.pinSymbol; width: 10; height: 10; sourceSize: Qt.size(20, 20); anchors.verticalCenter: parent.verticalCenter }
            Text { text: entry.kindLabel; textFormat: Text.PlainText; font.family: entry.cjkFont; font.pixelSize: 11; font.weight: Font.DemiBold; color: entry.selected ? entry.view.tint : entry.view.tertiary }
            Text { text: "·"; textFormat: Text.PlainText; font.pixelSize: 11; color: entry.view.tertiary; opacity: 0.6 }
            Text { width: Math.min(implicitWidth, 150); horizontalAlignment: Text.AlignRight; text: entry.reason; textFormat: Text.PlainText; elide: Text.ElideRight; font.family: entry.cjkFont; font.pixelSize: 11; color: entry.view.tertiary }
        }
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onClicked: (mouse) => mouse.button === Qt.RightButton ? panelController.showActionsForRow(entry.index) : panelController.selectRow(entry.index)
            onDoubleClicked: (mouse) => { if (mouse.button === Qt.LeftButton) panelController.activateRow(entry.index) }
        }
    }
}
