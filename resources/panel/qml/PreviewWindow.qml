// The built-in preview: an image (or a PDF's first page), the beginning of a
// text file as plain text, a folder's first entries, or a card of the file's
// icon, name, type, size and dates.
import QtQuick
import QtQuick.Controls.Basic

Rectangle {
    color: "#202022"
    readonly property string kind: previewKind
    Image {
        anchors.fill: parent; anchors.margins: 12
        visible: kind === "image"
        source: kind === "image" ? previewImage : ""
        fillMode: Image.PreserveAspectFit
        asynchronous: true
    }
    ScrollView {
        anchors.fill: parent; anchors.margins: 12
        visible: kind === "text" || kind === ""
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
    ListView {
        objectName: "previewEntries"
        anchors.fill: parent; anchors.margins: 16
        visible: kind === "folder"
        clip: true
        model: kind === "folder" ? previewEntries : []
        spacing: 4
        delegate: Text {
            required property string modelData
            width: ListView.view.width
            text: modelData
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            color: modelData.endsWith("/") ? "#9cc4ff" : "#e8e8ea"
            font.pixelSize: 14
        }
    }
    Column {
        objectName: "previewCard"
        visible: kind === "card"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 14
        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            source: kind === "card" ? previewImage : ""
            width: 96; height: 96
            fillMode: Image.PreserveAspectFit
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: previewName
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            maximumLineCount: 2
            elide: Text.ElideRight
            color: "#ffffff"
            font.pixelSize: 17; font.weight: Font.DemiBold
        }
        Repeater {
            model: kind === "card" ? previewFacts : []
            delegate: Row {
                required property var modelData
                spacing: 12
                anchors.horizontalCenter: parent.horizontalCenter
                Text { text: modelData.label; textFormat: Text.PlainText; color: "#a0a0a6"; font.pixelSize: 12 }
                Text { text: modelData.value; textFormat: Text.PlainText; color: "#e8e8ea"; font.pixelSize: 13 }
            }
        }
    }
}
