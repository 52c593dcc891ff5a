// A small progress indicator and the "停止" button of a request that runs.
import QtQuick
import QtQuick.Controls.Basic

Row {
    id: stop
    property string title
    property string bannerFocus
    property color tint
    property string fontFamily
    signal clicked()
    spacing: 7
    BusyIndicator { width: 16; height: 16; running: stop.visible; anchors.verticalCenter: parent.verticalCenter }
    PaletteButton {
        title: stop.title; tint: stop.tint; fontFamily: stop.fontFamily
        bannerFocus: stop.bannerFocus
        anchors.verticalCenter: parent.verticalCenter
        onClicked: stop.clicked()
    }
}
