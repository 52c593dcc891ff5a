// A symbol followed by a text, drawn as plain text.
import QtQuick

Row {
    id: label
    property string symbol
    property string text
    property color color: "#6b6b70"
    property string fontFamily: "Noto Sans CJK SC"
    property int fontSize: 11
    property int fontWeight: Font.Normal
    spacing: 5
    Image {
        visible: label.symbol !== ""
        source: label.symbol
        width: label.fontSize + 1; height: width
        sourceSize: Qt.size(width * 2, height * 2)
        anchors.verticalCenter: parent.verticalCenter
    }
    Text {
        text: label.text
        textFormat: Text.PlainText
        font.family: label.fontFamily
        font.pixelSize: label.fontSize
        font.weight: label.fontWeight
        color: label.color
        anchors.verticalCenter: parent.verticalCenter
    }
}
