// One section of a grouped form: a localised header above a rounded card
// that stacks its children.
import QtQuick

Column {
    id: section
    property string title
    default property alias content: body.data
    width: parent ? parent.width : 480
    spacing: 6
    Text {
        visible: section.title !== ""
        text: section.title
        textFormat: Text.PlainText
        font.family: "Noto Sans CJK SC"
        font.pixelSize: 12
        font.weight: Font.DemiBold
        color: settings.dark ? "#b0b0b6" : "#55555a"
        leftPadding: 4
    }
    Rectangle {
        width: parent.width
        height: body.implicitHeight + 20
        radius: 8
        color: settings.dark ? "#2a2a2d" : "#ffffff"
        border.color: settings.dark ? "#3a3a3e" : "#e2e2e6"
        Column {
            id: body
            x: 12; y: 10
            width: parent.width - 24
            spacing: 8
        }
    }
}
