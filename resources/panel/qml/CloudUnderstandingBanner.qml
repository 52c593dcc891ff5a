// The AI understanding of a local query: who is asked, the request or stop
// button or the outcome, and what the state means.
import QtQuick
import QtQuick.Layouts

Rectangle {
    id: banner
    property var view
    property string fontFamily
    readonly property var b: view.cloudBanner
    objectName: "cloudBanner"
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
        spacing: 7
        RowLayout {
            width: parent.width
            spacing: 8
            Image { source: banner.b.symbol; Layout.preferredWidth: 14; Layout.preferredHeight: 14; sourceSize: Qt.size(28, 28) }
            Text {
                Layout.fillWidth: true
                text: banner.b.title
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                font.family: banner.fontFamily; font.pixelSize: 11; font.weight: Font.DemiBold
                color: banner.view.primary
            }
            PaletteButton {
                visible: banner.b.trailing === "request"
                style: "prominent"; compact: true
                title: banner.b.requestTitle; help: banner.b.requestHelp
                enabled: banner.b.requestEnabled
                tint: banner.b.tint; fontFamily: banner.fontFamily
                bannerFocus: "cloud"
                onClicked: panelActions.requestCloudUnderstanding()
            }
            StopControl {
                visible: banner.b.trailing === "stop"
                title: banner.b.stopTitle; tint: banner.b.tint; fontFamily: banner.fontFamily
                bannerFocus: visible ? "cloud" : ""
                onClicked: panelActions.stopCloudUnderstanding()
            }
            SymbolLabel {
                visible: banner.b.trailing === "applied"
                symbol: banner.b.appliedSymbol; text: banner.b.appliedTitle; color: banner.b.green
                fontFamily: banner.fontFamily; fontWeight: Font.DemiBold
            }
            SymbolLabel {
                visible: banner.b.trailing === "notApplied"
                symbol: banner.b.notAppliedSymbol; text: banner.b.notAppliedTitle; color: banner.b.orange
                fontFamily: banner.fontFamily; fontWeight: Font.DemiBold
            }
        }
        Text {
            objectName: "cloudStatus"
            width: parent.width
            text: banner.b.status
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: banner.fontFamily; font.pixelSize: 11
            color: banner.b.statusColor
        }
    }
}
