// The built-in preview: an image, or the beginning of a text file as plain text.
import QtQuick
import QtQuick.Controls.Basic

Rectangle {
    color: "#202022"
    Image {
        anchors.fill: parent; anchors.margins: 12
        visible: previewImage.toString() !== ""
        source: previewImage
        fillMode: Image.PreserveAspectFit
        asynchronous: true
    }
    ScrollView {
        anchors.fill: parent; anchors.margins: 12
        visible: previewImage.toString() === ""
        TextArea {
            readOnly: true
            text: previewText
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            color: "#e8e8ea"
            font.family: "Noto Sans Mono CJK SC"
            background: null
        }
    }
}
