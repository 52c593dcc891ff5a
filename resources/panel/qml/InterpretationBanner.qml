// How the local parsers understood the query, with "search as typed" and,
// for command searches without the permission, the accessibility settings.
import QtQuick
import QtQuick.Layouts

Rectangle {
    id: banner
    property var view
    property string fontFamily
    readonly property var b: view.interpretationBanner
    objectName: "interpretationBanner"
    height: implicitHeight
    implicitHeight: content.implicitHeight + 18
    color: "transparent"
    Accessible.role: Accessible.Grouping
    Accessible.name: b.sentence

    Rectangle { anchors.fill: parent; color: banner.b.tint; opacity: 0.08 }
    RowLayout {
        id: content
        x: 18; y: 9
        width: parent.width - 36
        spacing: 8
        Image { source: banner.b.symbol; Layout.preferredWidth: 14; Layout.preferredHeight: 14; sourceSize: Qt.size(28, 28) }
        Text {
            Layout.fillWidth: true
            text: banner.b.sentence
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.family: banner.fontFamily; font.pixelSize: 11
            color: banner.view.secondary
        }
        PaletteButton {
            visible: banner.b.offersOriginal
            title: banner.b.originalTitle; help: banner.b.originalHelp
            tint: banner.b.tint; fontFamily: banner.fontFamily
            bannerFocus: "original"
            onClicked: panelActions.searchOriginalLocalText()
        }
        PaletteButton {
            visible: banner.b.offersAccessibility
            title: banner.b.accessibilityTitle
            tint: banner.b.tint; fontFamily: banner.fontFamily
            bannerFocus: "accessibility"
            onClicked: panelActions.openAccessibilitySettings()
        }
    }
}
