// Where files are searched: the default locations, the recently-used
// source, the added folders and the folders never searched. A pure view of
// the scope store; folder names and paths are shown as stored.
import QtQuick
import QtQuick.Controls

Flickable {
    id: page
    objectName: "searchPage"
    contentHeight: form.implicitHeight + 24
    clip: true
    ScrollBar.vertical: ScrollBar {}
    readonly property var v: searchPage.view
    readonly property color primary: settings.dark ? "#e8e8ea" : "#1d1d1f"

    component ValueRow: Row {
        property string label
        property string value
        width: parent.width
        Text { width: parent.width / 2; text: label; font.family: "Noto Sans CJK SC"; font.pixelSize: 13; color: page.primary }
        Text {
            width: parent.width / 2; horizontalAlignment: Text.AlignRight
            text: value; font.family: "Noto Sans CJK SC"; font.pixelSize: 13
            color: settings.dark ? "#9a9aa0" : "#6b6b70"
        }
    }

    component FolderRowView: Row {
        id: folderRow
        property var folder
        width: parent.width
        spacing: 10
        Image {
            anchors.verticalCenter: parent.verticalCenter
            width: 18; height: 18; sourceSize: Qt.size(36, 36)
            source: folder.excluded ? root.symbol("folder.badge.minus", "ff9500") : root.symbol("folder.fill", "0a84ff")
        }
        Column {
            width: parent.width - 60
            spacing: 2
            Text { text: folder.name; textFormat: Text.PlainText; font.family: "Noto Sans CJK SC"; font.pixelSize: 13; color: page.primary }
            Text {
                width: parent.width
                text: folder.path; textFormat: Text.PlainText; elide: Text.ElideMiddle
                font.family: "Noto Sans CJK SC"; font.pixelSize: 10
                color: settings.dark ? "#9a9aa0" : "#6b6b70"
            }
            Row {
                visible: folder.needsReauthorization
                spacing: 4
                Image { width: 10; height: 10; sourceSize: Qt.size(20, 20); source: root.symbol("exclamationmark.triangle.fill", "ff9500") }
                Text { text: L.t("需要重新选择并授权") + L.revision; font.family: "Noto Sans CJK SC"; font.pixelSize: 10; color: "#ff9500" }
            }
        }
        ToolButton {
            anchors.verticalCenter: parent.verticalCenter
            icon.source: root.symbol("xmark", "8e8e93")
            ToolTip.visible: hovered
            ToolTip.text: L.t("移除此位置") + L.revision
            Accessible.name: L.t("移除 %@").replace("%@", folder.name) + L.revision
            onClicked: searchPage.removeFolder(folder.id, folder.excluded)
        }
    }

    Column {
        id: form
        x: 20; y: 8
        width: page.width - 40
        spacing: 16

        FormSection {
            title: L.t("默认位置") + L.revision
            Caption { secondary: false; font.pixelSize: 12; text: L.t("岚衡默认只在你自己的文件夹和已安装的应用里找。") + L.revision }
            ValueRow { label: L.t("应用") + L.revision; value: L.t("所有已安装的应用") + L.revision }
            ValueRow { label: L.t("文件和文件夹") + L.revision; value: L.t("你的个人文件夹") + L.revision }
            ValueRow { label: L.t("文稿正文") + L.revision; value: L.t("个人文件夹里系统已收录的格式") + L.revision }
            Caption { text: L.t("废纸篓、缓存、.git 和 node_modules 永远不找。要换到别的地方找，看下面两节。") + L.revision }
            Caption {
                text: L.t("正文能搜的格式：%@。这些格式还在实测，未必每个文件都能命中。")
                      .replace("%@", L.t("TXT、Markdown、RTF、DOCX、文本型 PDF")) + L.revision
            }
        }

        FormSection {
            title: L.t("可选搜索对象") + L.revision
            Switch {
                objectName: "recentlyUsed"
                text: L.t("能搜「最近打开的文件」") + L.revision
                checked: page.v.recentlyUsed
                onToggled: { searchPage.setIncludeRecentlyUsedItems(checked); checked = Qt.binding(() => page.v.recentlyUsed) }
            }
            Column {
                width: parent.width
                spacing: 5
                Caption { secondary: false; text: L.t("开启后：可以说「最近打开的 PDF」「昨天改的表格」。") + L.revision }
                Caption { secondary: false; text: L.t("关闭后：只能按名字找，不按打开时间排序。") + L.revision }
                Caption { text: L.t("只读取系统记录的最后打开时间，不保存你的使用过程。") + L.revision }
            }
        }

        FormSection {
            title: L.t("其他位置") + L.revision
            Repeater { model: page.v.included; delegate: FolderRowView { required property var modelData; folder: modelData } }
            Caption {
                visible: page.v.included.length === 0
                text: L.t("还没添加。外接硬盘、共享盘这类不在个人文件夹里的位置，可以加到这里。") + L.revision
            }
            Button {
                objectName: "addIncluded"
                text: L.t("选择文件夹…") + L.revision
                icon.source: root.symbol("folder.badge.plus", "0a84ff")
                onClicked: searchPage.chooseFolder(false)
            }
            Caption { text: L.t("只记名字和大小这类基础信息，不读文件内容。") + L.revision }
        }

        FormSection {
            title: L.t("不搜索的位置") + L.revision
            Caption { text: L.t("废纸篓、缓存目录、.git 和 node_modules 默认就不找。") + L.revision }
            Repeater { model: page.v.excluded; delegate: FolderRowView { required property var modelData; folder: modelData } }
            Button {
                objectName: "addExcluded"
                text: L.t("加一个不找的位置…") + L.revision
                icon.source: root.symbol("folder.badge.minus", "ff9500")
                onClicked: searchPage.chooseFolder(true)
            }
        }

        FormSection {
            visible: page.v.status !== null && page.v.status !== undefined
            Caption { objectName: "scopeStatus"; text: page.v.status || "" }
        }
    }
}
