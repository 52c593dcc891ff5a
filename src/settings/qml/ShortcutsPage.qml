// The shortcuts page: command mode and the permission it needs, the text
// snippets with their editor, the user's website shortcuts with theirs,
// and the aliases of the palette's current results. Every change goes
// through the stores; names, bodies and addresses are shown as typed.
import QtQuick
import QtQuick.Controls

Flickable {
    id: page
    objectName: "shortcutsPage"
    contentHeight: form.implicitHeight + 24
    clip: true
    ScrollBar.vertical: ScrollBar {}
    readonly property var v: shortcutsPage.view || ({})
    readonly property var snippet: v.snippetEditor || ({})
    readonly property var site: v.shortcutEditor || ({})
    readonly property color primary: settings.dark ? "#e8e8ea" : "#1d1d1f"
    readonly property color secondary: settings.dark ? "#9a9aa0" : "#6b6b70"
    readonly property color tertiary: settings.dark ? "#6b6b70" : "#a0a0a6"

    component Headline: Text {
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.family: "Noto Sans CJK SC"; font.pixelSize: 13; font.weight: Font.DemiBold
        color: page.primary
    }

    component Confirmation: Dialog {
        property string message
        signal confirmed()
        signal dismissed()
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 380
        modal: true
        Caption { width: parent.width; secondary: false; font.pixelSize: 12; text: message }
        footer: DialogButtonBox {
            Button { text: L.t("取消") + L.revision; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button {
                objectName: "confirm"
                text: L.t("删除") + L.revision
                palette.buttonText: "#ff3b30"
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: confirmed()
        onRejected: dismissed()
    }

    Column {
        id: form
        x: 20; y: 8
        width: page.width - 40
        spacing: 16

        FormSection {
            title: L.t("用 > 找动作") + L.revision
            Caption {
                secondary: false; font.pixelSize: 12
                text: L.t("在输入框先打一个半角 >，后面再打字，搜的是「能做什么」而不是文件名。比如 >文件 会列出当前应用的菜单命令。") + L.revision
            }
            Caption { text: L.t("不加 > 的时候，就是普通的找应用和文件，两者不会混在一起。") + L.revision }
            Item {
                width: parent.width
                height: permissionLabel.implicitHeight
                Text {
                    id: permissionLabel
                    text: L.t("菜单命令权限") + L.revision
                    font.family: "Noto Sans CJK SC"; font.pixelSize: 13; color: page.primary
                }
                Text {
                    objectName: "accessibilityState"
                    anchors.right: parent.right
                    text: (page.v.accessibilityAllowed ? L.t("已允许") : L.t("未允许")) + L.revision
                    font.family: "Noto Sans CJK SC"; font.pixelSize: 13
                    color: page.v.accessibilityAllowed ? "#34c759" : page.secondary
                }
            }
            Button {
                visible: page.v.accessibilityAllowed !== true
                text: L.t("打开辅助功能设置") + L.revision
                onClicked: shortcutsPage.openAccessibilitySettings()
            }
            Caption { text: L.t("只有你打了 > 才会去读当前应用的菜单。把片段插进别的应用也需要这项权限。") + L.revision }
        }

        FormSection {
            title: L.t("文本片段") + L.revision
            Caption { text: L.t("存一段常用文字，比如地址、签名、常用回复。搜到后可以复制，也可以直接插进当前应用。") + L.revision }
            TextField {
                objectName: "snippetTitle"
                width: parent.width
                placeholderText: L.t("标题") + L.revision
                text: page.snippet.title || ""
                onTextEdited: shortcutsPage.setSnippetField("title", text)
            }
            TextField {
                objectName: "snippetAliases"
                width: parent.width
                placeholderText: L.t("别名（用逗号分隔）") + L.revision
                text: page.snippet.aliases || ""
                onTextEdited: shortcutsPage.setSnippetField("aliases", text)
            }
            Rectangle {
                width: parent.width
                height: Math.max(110, bodyArea.implicitHeight + 8)
                radius: 6
                color: "transparent"
                border.width: 1
                border.color: settings.dark ? "#3a3a3e" : "#d8d8dc"
                TextArea {
                    id: bodyArea
                    objectName: "snippetBody"
                    anchors.fill: parent
                    anchors.margins: 2
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    background: null
                    text: page.snippet.body || ""
                    onTextChanged: if (text !== (page.snippet.body || "")) shortcutsPage.setSnippetField("body", text)
                }
            }
            Row {
                width: parent.width
                spacing: 8
                Button {
                    objectName: "saveSnippet"
                    highlighted: true
                    text: (page.snippet.editing ? L.t("保存修改") : L.t("添加片段")) + L.revision
                    onClicked: shortcutsPage.saveSnippet()
                }
                Button { text: L.t("清空编辑") + L.revision; onClicked: shortcutsPage.clearSnippetEditor() }
                Caption {
                    objectName: "snippetMessage"
                    visible: !!page.snippet.message
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 260
                    color: "#ff9500"
                    text: page.snippet.message || ""
                }
            }
            Repeater {
                model: page.v.snippets || []
                delegate: Item {
                    required property var modelData
                    width: parent.width
                    height: snippetColumn.implicitHeight + 6
                    Column {
                        id: snippetColumn
                        y: 3
                        anchors.left: parent.left
                        anchors.right: snippetButtons.left
                        anchors.rightMargin: 10
                        spacing: 3
                        Headline { width: parent.width; text: modelData.title }
                        Caption { text: modelData.body; maximumLineCount: 2; elide: Text.ElideRight }
                        Caption { font.pixelSize: 10; color: page.tertiary; text: modelData.aliases }
                    }
                    Row {
                        id: snippetButtons
                        y: 3
                        anchors.right: parent.right
                        spacing: 6
                        Button { text: L.t("编辑") + L.revision; onClicked: shortcutsPage.editSnippet(modelData.id) }
                        Button {
                            text: L.t("删除") + L.revision
                            palette.buttonText: "#ff3b30"
                            onClicked: { shortcutsPage.requestSnippetDeletion(modelData.id); snippetDialog.open() }
                        }
                    }
                }
            }
        }

        FormSection {
            title: L.t("快捷网站") + L.revision
            Caption {
                secondary: false; font.pixelSize: 12
                text: L.t("常用网站不用每次开浏览器找。加一个之后，说「打开优酷」就直接打开首页；带搜索地址的，还能说「优酷搜索 电视剧」。") + L.revision
            }
            Caption { text: L.t("百度、Google、必应，以及 B 站、YouTube、X、知乎、小红书、微博、淘宝、京东、豆瓣、GitHub、维基百科已经内置，不用加。") + L.revision }
            TextField {
                objectName: "shortcutTitle"
                width: parent.width
                placeholderText: L.t("网站名称，例如 优酷") + L.revision
                text: page.site.title || ""
                onTextEdited: shortcutsPage.setShortcutField("title", text)
            }
            TextField {
                objectName: "shortcutAliases"
                width: parent.width
                placeholderText: L.t("别名，用逗号分隔") + L.revision
                text: page.site.aliases || ""
                onTextEdited: shortcutsPage.setShortcutField("aliases", text)
            }
            TextField {
                objectName: "shortcutURL"
                width: parent.width
                placeholderText: L.t("搜索地址，例如 ") + "https://video.example.com/search?q={query}" + L.revision
                text: page.site.url || ""
                onTextEdited: shortcutsPage.setShortcutField("url", text)
            }
            Caption { objectName: "shortcutMessage"; visible: !!page.site.message; color: "#ff9500"; text: page.site.message || "" }
            Row {
                spacing: 8
                Button {
                    objectName: "saveShortcut"
                    highlighted: true
                    text: (page.site.editing ? L.t("保存快捷网站") : L.t("添加快捷网站")) + L.revision
                    onClicked: shortcutsPage.saveWebsiteShortcut()
                }
                Button {
                    visible: page.site.editing === true
                    text: L.t("取消编辑") + L.revision
                    onClicked: shortcutsPage.clearShortcutEditor()
                }
            }
            Caption { text: L.t("URL 只能使用 HTTPS；{query} 最多一个，并且只能位于查询参数值中。") + L.revision }
            Repeater {
                model: page.v.websiteShortcuts || []
                delegate: Column {
                    required property var modelData
                    width: parent.width
                    spacing: 5
                    topPadding: 3; bottomPadding: 3
                    Item {
                        width: parent.width
                        height: shortcutButtons.implicitHeight
                        Headline {
                            anchors.left: parent.left; anchors.right: shortcutButtons.left; anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.title
                        }
                        Row {
                            id: shortcutButtons
                            anchors.right: parent.right
                            spacing: 6
                            Button { text: L.t("编辑") + L.revision; onClicked: shortcutsPage.editWebsiteShortcut(modelData.id) }
                            Button {
                                text: L.t("删除") + L.revision
                                palette.buttonText: "#ff3b30"
                                onClicked: { shortcutsPage.requestShortcutDeletion(modelData.id); shortcutDialog.open() }
                            }
                        }
                    }
                    TextEdit {
                        width: parent.width
                        readOnly: true; selectByMouse: true
                        wrapMode: TextEdit.WrapAnywhere
                        textFormat: TextEdit.PlainText
                        text: modelData.address
                        font.family: "monospace"; font.pixelSize: 11
                        color: page.secondary
                    }
                    Caption { text: modelData.names }
                }
            }
            Caption {
                visible: (page.v.aliasResults || []).length === 0
                text: L.t("应用、文件和文件夹：请先在本机模式搜索目标，再回到这里管理别名。") + L.revision
            }
            Repeater {
                model: page.v.aliasResults || []
                delegate: Column {
                    required property var modelData
                    width: parent.width
                    spacing: 6
                    topPadding: 4; bottomPadding: 4
                    Item {
                        width: parent.width
                        height: resultTitle.implicitHeight
                        Row {
                            spacing: 6
                            anchors.left: parent.left
                            Image {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 14; height: 14; sourceSize: Qt.size(28, 28)
                                source: root.symbol(modelData.symbol)
                            }
                            Text {
                                id: resultTitle
                                width: page.width - 180
                                elide: Text.ElideRight
                                textFormat: Text.PlainText
                                text: modelData.title
                                font.family: "Noto Sans CJK SC"; font.pixelSize: 13; color: page.primary
                            }
                        }
                        Caption { anchors.right: parent.right; width: implicitWidth; wrapMode: Text.NoWrap; text: modelData.kind }
                    }
                    Caption {
                        secondary: !modelData.hasAliases
                        maximumLineCount: 2; elide: Text.ElideRight
                        text: modelData.aliases
                    }
                    Row {
                        spacing: 6
                        Button { text: L.t("编辑别名…") + L.revision; onClicked: shortcutsPage.editResultAliases(modelData.id) }
                        Button {
                            visible: modelData.hasAliases
                            text: L.t("清除别名") + L.revision
                            palette.buttonText: "#ff3b30"
                            onClicked: shortcutsPage.clearResultAliases(modelData.id)
                        }
                    }
                }
            }
        }
    }

    Confirmation {
        id: snippetDialog
        objectName: "snippetDialog"
        title: L.t("确定删除这个片段？") + L.revision
        message: L.t("删除后不能恢复。这不会影响已经复制出去的文字。") + L.revision
        onConfirmed: shortcutsPage.deletePendingSnippet()
        onDismissed: shortcutsPage.cancelPendingDeletions()
    }
    Confirmation {
        id: shortcutDialog
        objectName: "shortcutDialog"
        title: L.t("确定删除这个快捷网站？") + L.revision
        message: L.t("删除后，不能再用「打开 名称」打开这个首页；带关键词的模板也不会再出现。") + L.revision
        onConfirmed: shortcutsPage.deletePendingShortcut()
        onDismissed: shortcutsPage.cancelPendingDeletions()
    }
}
