// The plan of a natural-language request: what is happening, what was
// understood, and the buttons to run it, search as typed, stop or close.
import QtQuick
import QtQuick.Layouts

Rectangle {
    id: banner
    property var view
    property string fontFamily
    readonly property var b: view.intentBanner
    objectName: "intentBanner"
    height: implicitHeight
    implicitHeight: content.implicitHeight + 20
    color: "transparent"
    Accessible.role: Accessible.Grouping
    Accessible.name: b.title

    Rectangle { anchors.fill: parent; color: banner.b.tint; opacity: 0.08 }
    Column {
        id: content
        x: 18; y: 10
        width: parent.width - 36
        spacing: 8
        RowLayout {
            width: parent.width
            spacing: 8
            Image { source: banner.b.symbol; Layout.preferredWidth: 14; Layout.preferredHeight: 14; sourceSize: Qt.size(28, 28) }
            Text {
                Layout.fillWidth: true
                text: banner.b.title
                textFormat: Text.PlainText
                font.family: banner.fontFamily; font.pixelSize: 11; font.weight: Font.DemiBold
                color: banner.view.primary
            }
            Row {
                spacing: 8
                Repeater {
                    model: banner.b.controls
                    delegate: Item {
                        required property var modelData
                        implicitWidth: modelData.kind === "stop" ? stopControl.implicitWidth : button.implicitWidth
                        implicitHeight: modelData.kind === "stop" ? stopControl.implicitHeight : button.implicitHeight
                        PaletteButton {
                            id: button
                            visible: modelData.kind !== "stop"
                            style: modelData.kind === "execute" ? "prominent" : "borderless"
                            compact: true
                            title: modelData.title
                            tint: banner.b.tint; fontFamily: banner.fontFamily
                            bannerFocus: visible ? modelData.focus : ""
                            onClicked: panelActions.intentPlanControl(modelData.kind)
                        }
                        StopControl {
                            id: stopControl
                            visible: modelData.kind === "stop"
                            title: modelData.title; tint: banner.b.tint; fontFamily: banner.fontFamily
                            bannerFocus: visible ? modelData.focus : ""
                            onClicked: panelActions.intentPlanControl("stop")
                        }
                    }
                }
            }
        }
        Text {
            objectName: "intentStatus"
            width: parent.width
            text: banner.b.status
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: banner.fontFamily; font.pixelSize: 11
            color: banner.b.statusColor
        }
    }
}
