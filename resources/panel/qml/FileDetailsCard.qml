// The layer over the palette that shows one file or folder: its name and
// kind, the facts the file system gives, the full path (selectable; a long
// one loses its middle), and the buttons to close it, open it with a chosen
// application, or open it. Return and Escape reach "打开" and "关闭" through
// the palette's key routing; a click on the backdrop closes the card.
import QtQuick

Item {
    id: details
    property var view
    property string fontFamily
    readonly property var d: view.fileDetails
    objectName: "fileDetailsCard"
    visible: d.shown
    Accessible.role: Accessible.Dialog
    Accessible.name: d.shown ? d.accessibleName : ""

    Rectangle {  // backdrop
        anchors.fill: parent
        color: "black"; opacity: 0.18
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; onClicked: panelActions.closeFileDetails() }
    }
    Rectangle {
        id: card
        // Centred in the palette's full height, not in the panel's height
        // of the moment: the card opens as the panel grows, and its buttons
        // stay where a click aimed at them as they appeared lands.
        x: Math.round((parent.width - width) / 2)
        y: Math.max(0, Math.round((Math.max(parent.height, details.Window.height) - height) / 2))
        width: Math.min(520, parent.width - 48)
        height: content.implicitHeight + 44
        radius: 16
        color: details.view.background
        border.width: 1
        border.color: Qt.rgba(0.5, 0.5, 0.5, 0.24)
        MouseArea { anchors.fill: parent }

        Column {
            id: content
            x: 22; y: 22
            width: parent.width - 44
            spacing: 18
            visible: details.d.shown

            Row {
                width: parent.width
                spacing: 12
                Image { source: details.d.shown ? details.d.symbol : ""; width: 30; height: 30; sourceSize: Qt.size(60, 60) }
                Column {
                    width: parent.width - 42
                    spacing: 4
                    Text {
                        objectName: "fileDetailsName"
                        width: parent.width
                        text: details.d.shown ? details.d.name : ""
                        textFormat: Text.PlainText
                        wrapMode: Text.WrapAnywhere
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        font.family: details.fontFamily; font.pixelSize: 17; font.weight: Font.DemiBold
                        color: details.view.primary
                    }
                    Text {
                        text: details.d.shown ? details.d.type : ""
                        textFormat: Text.PlainText
                        font.family: details.fontFamily; font.pixelSize: 13
                        color: details.view.secondary
                    }
                }
            }

            // One row per fact, the labels in a column as wide as the widest.
            // (Each row is one delegate: a grid of two repeaters placed by
            // row number lost its items under the layout when the facts went
            // away as the card closed.)
            FontMetrics { id: labelMetrics; font.family: details.fontFamily; font.pixelSize: 11 }
            Column {
                id: factRows
                width: parent.width
                spacing: 9
                readonly property var facts: details.d.shown ? details.d.facts : []
                readonly property real labelWidth: {
                    let widest = 0
                    for (const fact of facts) widest = Math.max(widest, labelMetrics.advanceWidth(fact.label))
                    return Math.ceil(widest)
                }
                Repeater {
                    model: factRows.facts
                    delegate: Row {
                        required property var modelData
                        width: factRows.width
                        spacing: 18
                        Text {
                            width: factRows.labelWidth
                            y: value.baselineOffset - baselineOffset
                            text: modelData.label
                            textFormat: Text.PlainText
                            font.family: details.fontFamily; font.pixelSize: 11
                            color: details.view.secondary
                        }
                        TextEdit {
                            id: value
                            objectName: "fileDetailsFact"
                            width: factRows.width - factRows.labelWidth - 18
                            text: modelData.value
                            textFormat: TextEdit.PlainText
                            readOnly: true
                            selectByMouse: true
                            wrapMode: TextEdit.Wrap
                            font.family: details.fontFamily; font.pixelSize: 13
                            color: details.view.primary
                            selectionColor: details.view.tint
                        }
                    }
                }
            }

            Column {
                width: parent.width
                spacing: 6
                Text {
                    text: details.d.shown ? details.d.pathLabel : ""
                    textFormat: Text.PlainText
                    font.family: details.fontFamily; font.pixelSize: 11; font.weight: Font.DemiBold
                    color: details.view.secondary
                }
                Rectangle {
                    width: parent.width
                    height: path.height + 18
                    radius: 8
                    color: Qt.rgba(0.5, 0.5, 0.5, 0.1)
                    // Three lines of the path at most; a longer one loses its middle.
                    TextMetrics {
                        id: pathMetrics
                        font: path.font
                        text: details.d.shown ? details.d.path : ""
                        elide: Text.ElideMiddle
                        elideWidth: Math.max(0, path.width * 3 - path.font.pixelSize * 3)
                    }
                    TextEdit {
                        id: path
                        objectName: "fileDetailsPath"
                        x: 9; y: 9
                        width: parent.width - 18
                        text: pathMetrics.elidedText
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.WrapAnywhere
                        font.family: "monospace"; font.pixelSize: 11
                        color: details.view.primary
                        selectionColor: details.view.tint
                    }
                }
            }

            Row {
                width: parent.width
                spacing: 8
                PaletteButton {
                    id: closeButton
                    objectName: "fileDetailsClose"
                    style: "bordered"; title: details.d.shown ? details.d.close : ""
                    tint: details.view.secondary; fontFamily: details.fontFamily; fontSize: 12
                    onClicked: panelActions.closeFileDetails()
                }
                Item { width: parent.width - closeButton.width - openWith.width - open.width - 24; height: 1 }
                PaletteButton {
                    id: openWith
                    visible: details.d.shown && details.d.offersOpenWith
                    width: visible ? implicitWidth : 0
                    style: "bordered"; title: details.d.shown ? details.d.openWith : ""
                    tint: details.view.secondary; fontFamily: details.fontFamily; fontSize: 12
                    onClicked: panelActions.openFileDetailsTargetWithApplication()
                }
                PaletteButton {
                    id: open
                    objectName: "fileDetailsOpen"
                    style: "prominent"; title: details.d.shown ? details.d.open : ""
                    tint: details.view.tint; fontFamily: details.fontFamily; fontSize: 12
                    onClicked: panelActions.openFileDetailsTarget()
                }
            }
        }
    }
}
