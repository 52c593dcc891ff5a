// AI mode's content: the service questions go to and whether it is ready,
// then either what will happen (with the one button that helps next) or the
// messages. Answers arrive as rich text our own renderer wrote from the
// untrusted answer (everything escaped, https links only); a link opens
// only after the model checked it again.
import QtQuick
import QtQuick.Controls.Basic

Item {
    id: view
    property var v
    property string fontFamily
    readonly property var c: v.conversation
    readonly property color tint: c.tint
    objectName: "aiConversation"

    Rectangle {
        id: header
        width: parent.width; height: 38
        color: Qt.rgba(view.v.primary === "#ffffff" ? 1 : 0, view.v.primary === "#ffffff" ? 1 : 0, view.v.primary === "#ffffff" ? 1 : 0, 0.025)
        Row {
            x: 18
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            SymbolLabel { symbol: view.c.headerSymbol; text: view.c.profileName; color: view.v.secondary; fontFamily: view.fontFamily }
            Text { text: "·"; textFormat: Text.PlainText; font.family: view.fontFamily; font.pixelSize: 11; color: view.v.secondary }
            Text { text: view.c.providerLabel; textFormat: Text.PlainText; font.family: view.fontFamily; font.pixelSize: 11; color: view.v.secondary }
            Text {
                text: view.c.model; textFormat: Text.PlainText; elide: Text.ElideRight
                width: Math.min(implicitWidth, 220)
                font.family: view.fontFamily; font.pixelSize: 11; color: view.v.secondary
            }
        }
        SymbolLabel {
            objectName: "aiReadiness"
            anchors.right: parent.right; anchors.rightMargin: 18
            anchors.verticalCenter: parent.verticalCenter
            symbol: view.c.readinessSymbol; text: view.c.readiness; color: view.c.readinessColor
            fontFamily: view.fontFamily
        }
    }

    Column {  // nothing said yet
        objectName: "aiEmptyState"
        visible: view.c.empty
        anchors.top: header.bottom; anchors.bottom: parent.bottom
        width: parent.width
        spacing: 12
        topPadding: Math.max(12, (height - implicitHeight) / 2)
        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            source: view.c.emptySymbol; width: 28; height: 28; sourceSize: Qt.size(56, 56)
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: view.c.headline; textFormat: Text.PlainText
            font.family: view.fontFamily; font.pixelSize: 14; font.weight: Font.DemiBold
            color: view.v.primary
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(430, view.width - 40)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: view.c.detail; textFormat: Text.PlainText
            font.family: view.fontFamily; font.pixelSize: 13
            color: view.v.secondary
        }
        PaletteButton {
            objectName: "aiEmptyStateButton"
            anchors.horizontalCenter: parent.horizontalCenter
            style: view.c.offersFileChoice ? "bordered" : "prominent"
            title: view.c.offersFileChoice ? view.c.fileChoiceTitle : view.c.settingsTitle
            symbol: view.c.offersFileChoice ? view.c.fileChoiceSymbol : ""
            tint: view.c.offersFileChoice ? view.v.secondary : view.c.tint
            fontFamily: view.fontFamily; fontSize: 12
            onClicked: view.c.offersFileChoice ? panelActions.chooseAIContextFile() : panelActions.openAISettings()
        }
    }

    ListView {
        id: list
        objectName: "aiMessages"
        visible: !view.c.empty
        anchors.top: header.bottom; anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        spacing: 12
        topMargin: 16; bottomMargin: 16
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        // The number of messages, not the list: a streamed piece changes one
        // bubble's text and leaves the others as they are.
        model: view.c.messageCount
        property bool followsEnd: false
        Component.onCompleted: Qt.callLater(() => { list.followsEnd = true })
        onContentHeightChanged: if (followsEnd) positionViewAtEnd()
        delegate: Item {
            id: slot
            required property int index
            readonly property var message: view.c.messages[index] ?? ({})
            width: list.width
            height: bubble.height
            Accessible.role: Accessible.StaticText
            Accessible.name: message.accessibleLabel ?? ""
            Accessible.description: message.raw ?? ""

            // The answer's natural width, so a short bubble hugs its text.
            Text {
                id: measure
                visible: false
                text: slot.message.html ?? ""
                textFormat: Text.RichText
                font.family: view.fontFamily; font.pixelSize: 13
            }
            Rectangle {
                id: bubble
                readonly property real maximumWidth: slot.width - 32 - (slot.message.alignment === "trailing" ? 90 : slot.message.alignment === "leading" ? 40 : 0)
                width: Math.min(maximumWidth, (slot.message.connecting ? connecting.implicitWidth : measure.implicitWidth) + 26)
                height: (slot.message.connecting ? connecting.implicitHeight : answer.implicitHeight) + 20
                x: slot.message.alignment === "trailing" ? slot.width - 16 - width
                   : slot.message.alignment === "leading" ? 16 : (slot.width - width) / 2
                radius: 11
                color: slot.message.isUser ? Qt.rgba(view.tint.r, view.tint.g, view.tint.b, 0.16) : Qt.rgba(0.5, 0.5, 0.5, 0.11)
                Row {
                    id: connecting
                    visible: slot.message.connecting === true
                    x: 12; y: 10
                    spacing: 7
                    BusyIndicator { width: 14; height: 14; running: connecting.visible; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        text: view.c.connectingText; textFormat: Text.PlainText
                        font.family: view.fontFamily; font.pixelSize: 13
                        color: view.v.secondary
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                TextEdit {
                    id: answer
                    objectName: "aiAnswer"
                    visible: slot.message.connecting !== true
                    x: 13; y: 10
                    width: bubble.width - 26
                    text: slot.message.html ?? ""
                    textFormat: TextEdit.RichText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    font.family: view.fontFamily; font.pixelSize: 13
                    color: view.v.primary
                    selectionColor: view.c.tint
                    onLinkActivated: (link) => panelActions.openLink(link)
                    HoverHandler { cursorShape: answer.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor }
                }
            }
        }
        footer: Column {
            width: list.width
            topPadding: view.c.failure !== "" || view.c.offersCopy ? 12 : 0
            Rectangle {
                objectName: "aiFailure"
                visible: view.c.failure !== ""
                x: 16; width: parent.width - 32
                height: visible ? failure.implicitHeight + 24 : 0
                radius: 10
                color: Qt.rgba(1, 0.2, 0.2, 0.08)
                Row {
                    id: failure
                    x: 12; y: 12
                    width: parent.width - 24
                    spacing: 6
                    Image { source: view.c.failureSymbol; width: 14; height: 14; sourceSize: Qt.size(28, 28) }
                    Text {
                        width: parent.width - 20
                        text: view.c.failure; textFormat: Text.PlainText; wrapMode: Text.Wrap
                        font.family: view.fontFamily; font.pixelSize: 13
                        color: view.c.red
                    }
                }
            }
            PaletteButton {
                objectName: "aiCopyAnswer"
                visible: view.c.offersCopy
                x: 16
                title: view.c.copyTitle; symbol: view.c.copySymbol
                tint: view.v.secondary; fontFamily: view.fontFamily
                onClicked: panelActions.copyLatestAIAnswer()
            }
        }
    }
}
