// A palette button: a title with an optional symbol, in one of three styles:
// "borderless" (the title in the tint), "bordered" (outlined in the tint) or
// "prominent" (filled with the tint, white title). It takes the keyboard
// with Tab, shows a ring while it has it, and runs on Return or Space. A
// button of a banner carries its banner focus value, so a banner focus
// request can find it and the palette knows a banner has the keyboard.
import QtQuick
import QtQuick.Controls.Basic

Rectangle {
    id: button
    property string title
    property string symbol
    property string style: "borderless"
    property color tint: "#1c59b8"
    property string bannerFocus: ""
    property string help
    property string fontFamily: "Noto Sans CJK SC"
    property int fontSize: 11
    property int fontWeight: Font.Medium
    property bool compact: false
    signal clicked()
    objectName: bannerFocus !== "" ? "banner:" + bannerFocus : ""

    readonly property bool filled: style === "prominent"
    activeFocusOnTab: enabled
    implicitWidth: label.implicitWidth + (style === "borderless" ? 6 : (compact ? 14 : 20))
    implicitHeight: style === "borderless" ? 22 : (compact ? 22 : 26)
    radius: 7
    color: filled ? (mouse.pressed ? Qt.darker(tint, 1.2) : tint) : (mouse.containsMouse ? Qt.rgba(tint.r, tint.g, tint.b, 0.08) : "transparent")
    border.width: style === "bordered" ? 1 : 0
    border.color: Qt.rgba(tint.r, tint.g, tint.b, 0.55)
    opacity: enabled ? 1 : 0.45

    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.description: help
    Accessible.onPressAction: if (enabled) clicked()
    Keys.onReturnPressed: (event) => { event.accepted = true; if (enabled) clicked() }
    Keys.onEnterPressed: (event) => { event.accepted = true; if (enabled) clicked() }
    Keys.onSpacePressed: (event) => { event.accepted = true; if (enabled) clicked() }

    Rectangle {  // keyboard focus ring
        anchors.fill: parent
        anchors.margins: -2
        radius: parent.radius + 2
        color: "transparent"
        border.width: 2
        border.color: Qt.rgba(button.tint.r, button.tint.g, button.tint.b, 0.6)
        visible: button.activeFocus
    }
    Row {
        id: label
        anchors.centerIn: parent
        spacing: 5
        Image {
            visible: button.symbol !== ""
            source: button.symbol
            width: button.fontSize + 1; height: width
            sourceSize: Qt.size(width * 2, height * 2)
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: button.title
            textFormat: Text.PlainText
            font.family: button.fontFamily
            font.pixelSize: button.fontSize
            font.weight: button.fontWeight
            color: button.filled ? "white" : button.tint
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        enabled: button.enabled
        onClicked: button.clicked()
        ToolTip.text: button.help
        ToolTip.visible: button.help !== "" && containsMouse
        ToolTip.delay: 600
    }
}
