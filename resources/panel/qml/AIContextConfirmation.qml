// The sheet that shows content before it goes to an AI service: where it
// comes from, how much of it goes, to which profile, service and model,
// the exact text, and where it goes; then what to do with it, or cancel.
// It holds the keyboard while shown: Escape cancels, Return runs "解释",
// Tab goes round its own buttons.
import QtQuick
import QtQuick.Layouts

FocusScope {
    id: sheet
    property var view
    property string fontFamily
    readonly property var s: view.confirmation
    objectName: "aiContextConfirmation"
    visible: s.shown
    Accessible.role: Accessible.Dialog
    Accessible.name: s.shown ? s.accessibleName : ""

    function buttons() {
        const list = [cancelButton]
        for (let i = 0; i < quickActions.count; ++i) list.push(quickActions.itemAt(i))
        if (configureButton.visible) list.push(configureButton)
        return list
    }
    function focusNext(step) {
        const list = buttons()
        const at = list.indexOf(sheet.Window.activeFocusItem)
        const next = list[((at < 0 ? 0 : at + step) + list.length) % list.length]
        if (next) next.forceActiveFocus()
    }
    function takeKeyboard() { focusScope.forceActiveFocus() }

    Keys.onEscapePressed: panelActions.cancelPendingAIContext()
    Keys.onReturnPressed: if (quickActions.count > 0) panelActions.confirmPendingAIContext(0)
    Keys.onEnterPressed: if (quickActions.count > 0) panelActions.confirmPendingAIContext(0)
    Keys.onTabPressed: focusNext(1)
    Keys.onBacktabPressed: focusNext(-1)

    Rectangle {  // backdrop: the palette behind the sheet takes no clicks
        anchors.fill: parent
        color: "black"; opacity: 0.18
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }
    }
    Item { id: focusScope; objectName: "aiContextKeyboard"; focus: true }
    Rectangle {
        id: card
        anchors.centerIn: parent
        width: Math.min(580, parent.width - 24)
        height: Math.min(content.implicitHeight + 40, parent.height - 12)
        radius: 14
        color: sheet.view.background
        border.width: 1
        border.color: Qt.rgba(0.5, 0.5, 0.5, 0.24)
        clip: true
        MouseArea { anchors.fill: parent }

        Column {
            id: content
            x: 20; y: 20
            width: parent.width - 40
            spacing: 14
            visible: sheet.s.shown

            Row {
                spacing: 10
                Image { source: sheet.s.shown ? sheet.s.symbol : ""; width: 22; height: 22; sourceSize: Qt.size(44, 44) }
                Column {
                    spacing: 4
                    Text {
                        text: sheet.s.shown ? sheet.s.headline : ""; textFormat: Text.PlainText
                        font.family: sheet.fontFamily; font.pixelSize: 14; font.weight: Font.DemiBold
                        color: sheet.view.primary
                    }
                    Text {
                        objectName: "aiContextSource"
                        width: content.width - 32
                        text: sheet.s.shown ? sheet.s.source : ""; textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        font.family: sheet.fontFamily; font.pixelSize: 13
                        color: sheet.view.primary
                    }
                }
            }

            GridLayout {
                columns: 2
                columnSpacing: 12
                rowSpacing: 6
                Text { text: sheet.s.shown ? sheet.s.scopeLabel : ""; textFormat: Text.PlainText; font.family: sheet.fontFamily; font.pixelSize: 11; color: sheet.view.secondary }
                Text { objectName: "aiContextScope"; text: sheet.s.shown ? sheet.s.scope : ""; textFormat: Text.PlainText; font.family: sheet.fontFamily; font.pixelSize: 11; color: sheet.view.primary }
                Text { text: sheet.s.shown ? sheet.s.targetLabel : ""; textFormat: Text.PlainText; font.family: sheet.fontFamily; font.pixelSize: 11; color: sheet.view.secondary }
                Text { text: sheet.s.shown ? sheet.s.target : ""; textFormat: Text.PlainText; font.family: sheet.fontFamily; font.pixelSize: 11; color: sheet.view.primary }
                Text { text: sheet.s.shown ? sheet.s.modelLabel : ""; textFormat: Text.PlainText; font.family: sheet.fontFamily; font.pixelSize: 11; color: sheet.view.secondary }
                Text { text: sheet.s.shown ? sheet.s.model : ""; textFormat: Text.PlainText; font.family: sheet.fontFamily; font.pixelSize: 11; color: sheet.view.primary }
            }

            SymbolLabel {
                objectName: "aiContextNotice"
                visible: sheet.s.shown && sheet.s.notice !== ""
                symbol: sheet.s.shown ? sheet.s.noticeSymbol : ""
                text: sheet.s.shown ? sheet.s.notice : ""
                color: sheet.s.shown ? sheet.s.orange : "orange"
                fontFamily: sheet.fontFamily
            }

            Rectangle {
                width: parent.width
                height: Math.min(180, Math.max(60, sheet.height - 300))
                radius: 8
                color: Qt.rgba(0.5, 0.5, 0.5, 0.09)
                Flickable {
                    id: preview
                    anchors.fill: parent
                    anchors.margins: 10
                    clip: true
                    contentHeight: previewText.height
                    boundsBehavior: Flickable.StopAtBounds
                    TextEdit {
                        id: previewText
                        objectName: "aiContextPreview"
                        width: preview.width
                        text: sheet.s.shown ? sheet.s.preview : ""
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.WrapAnywhere
                        font.family: "monospace"; font.pixelSize: 12
                        color: sheet.view.primary
                        selectionColor: sheet.view.tint
                        activeFocusOnPress: false
                    }
                }
            }

            SymbolLabel {
                symbol: sheet.s.shown ? sheet.s.destinationSymbol : ""
                text: sheet.s.shown ? sheet.s.destination : ""
                color: sheet.s.shown ? sheet.s.destinationColor : "orange"
                fontFamily: sheet.fontFamily
            }

            Row {
                width: parent.width
                spacing: 8
                PaletteButton {
                    id: cancelButton
                    objectName: "aiContextCancel"
                    style: "bordered"; title: sheet.s.shown ? sheet.s.cancel : ""
                    tint: sheet.view.secondary; fontFamily: sheet.fontFamily; fontSize: 12
                    onClicked: panelActions.cancelPendingAIContext()
                }
                Item { width: parent.width - cancelButton.width - actions.width - 16; height: 1 }
                Row {
                    id: actions
                    spacing: 8
                    Repeater {
                        id: quickActions
                        model: sheet.s.shown ? sheet.s.quickActions : []
                        delegate: PaletteButton {
                            required property var modelData
                            objectName: "aiContextAction"
                            style: "bordered"
                            title: modelData.title; symbol: modelData.symbol
                            tint: sheet.s.tint; fontFamily: sheet.fontFamily; fontSize: 12
                            onClicked: panelActions.confirmPendingAIContext(modelData.action)
                        }
                    }
                    PaletteButton {
                        id: configureButton
                        objectName: "aiContextConfigure"
                        visible: sheet.s.shown && quickActions.count === 0
                        style: "prominent"; title: sheet.s.shown ? sheet.s.configure : ""
                        tint: sheet.s.shown ? sheet.s.tint : "black"; fontFamily: sheet.fontFamily; fontSize: 12
                        onClicked: panelActions.configureAIForPendingContext()
                    }
                }
            }
        }
    }
}
