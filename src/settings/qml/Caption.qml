// A caption: small, secondary, wrapping plain text.
import QtQuick

Text {
    property bool secondary: true
    width: parent ? parent.width : implicitWidth
    wrapMode: Text.Wrap
    textFormat: Text.PlainText
    font.family: "Noto Sans CJK SC"
    font.pixelSize: 11
    color: secondary ? (settings.dark ? "#9a9aa0" : "#6b6b70") : (settings.dark ? "#e8e8ea" : "#1d1d1f")
}
