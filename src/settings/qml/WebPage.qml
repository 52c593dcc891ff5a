// The web page: the default search engine, the user's own engines with
// their editor, the bookmark import sections, and where website shortcuts
// and going online are explained. Engine titles and templates are shown as
// they are; every change goes through the search model.
import QtQuick
import QtQuick.Controls

Flickable {
    id: page
    objectName: "webPage"
    contentHeight: form.implicitHeight + 24
    clip: true
    ScrollBar.vertical: ScrollBar {}
    readonly property var v: webPage.view || ({})
    readonly property var editor: v.editor || ({})
    readonly property color primary: settings.dark ? "#e8e8ea" : "#1d1d1f"
    readonly property color secondary: settings.dark ? "#9a9aa0" : "#6b6b70"

    Column {
        id: form
        x: 20; y: 8
        width: page.width - 40
        spacing: 16

        FormSection {
            title: L.t("默认搜索引擎") + L.revision
            Row {
                width: parent.width
                spacing: 12
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: L.t("搜索引擎") + L.revision
                    font.family: "Noto Sans CJK SC"; font.pixelSize: 13
                    color: page.primary
                }
                ComboBox {
                    objectName: "webEngines"
                    width: 220
                    model: page.v.engines || []
                    textRole: "title"
                    currentIndex: page.v.selectedIndex === undefined ? -1 : page.v.selectedIndex
                    onActivated: index => webPage.selectWebEngine(page.v.engines[index].id)
                }
            }
        }

        FormSection {
            title: L.t("用自然语言打开网站") + L.revision
            Caption {
                secondary: false; font.pixelSize: 12
                text: L.t("百度、Google 和必应，以及 B 站、YouTube、X、知乎、小红书、微博、淘宝、京东、豆瓣、GitHub、维基百科，都可以直接说「名称搜索 关键词」，不用先设置。只说「打开 YouTube」仍然打开首页。其他网站只有搜索网址里能放关键词时，才到“快捷功能”添加带 {query} 的地址。输入过程不联网，回车后才打开浏览器。") + L.revision
            }
            Caption { text: L.t("AI 只收到你主动提交的当前文字，不会收到网站清单或网址；识别结果也不会直接打开浏览器，仍需你按回车或点击结果。") + L.revision }
        }

        BookmarkSections { visible: !!(webPage.view && webPage.view.bookmarks) }

        FormSection {
            title: L.t("快捷网站和别名") + L.revision
            Caption {
                secondary: false; font.pixelSize: 12
                text: L.t("自定义快捷网站、URL 模板和别名已集中到“设置 > 快捷功能”；网页设置保留搜索引擎选择。") + L.revision
            }
            Button {
                objectName: "openShortcutSettings"
                text: L.t("打开快捷功能设置") + L.revision
                onClicked: webPage.openShortcutSettings()
            }
        }

        FormSection {
            title: page.editor.header || ""
            TextField {
                objectName: "webEngineTitle"
                width: parent.width
                placeholderText: L.t("名称，例如 GitHub") + L.revision
                text: page.editor.title || ""
                onTextEdited: webPage.setWebEngineDraftTitle(text)
            }
            TextField {
                objectName: "webEngineTemplate"
                width: parent.width
                placeholderText: L.t("网址模板，例如 ") + "https://search.example.com/search?q={query}" + L.revision
                text: page.editor.template || ""
                onTextEdited: webPage.setWebEngineDraftTemplate(text)
            }
            Row {
                visible: !!page.editor.message
                width: parent.width
                spacing: 4
                Image { width: 11; height: 11; sourceSize: Qt.size(22, 22); source: root.symbol("exclamationmark.triangle.fill", "ff9500") }
                Caption { objectName: "webEngineMessage"; width: parent.width - 15; color: "#ff9500"; text: page.editor.message || "" }
            }
            Row {
                spacing: 8
                Button {
                    objectName: "saveWebEngine"
                    text: page.editor.saveTitle || ""
                    onClicked: webPage.saveWebEngine()
                }
                Button {
                    visible: page.editor.editing === true
                    text: L.t("取消") + L.revision
                    onClicked: webPage.cancelWebEngineEdit()
                }
            }
            Caption { text: L.t("必须使用 HTTPS，并且只能包含一个 {query}；查询词只会填入网址的查询参数。") + L.revision }
        }

        FormSection {
            visible: (page.v.rows || []).length > 0
            title: L.t("自定义搜索") + L.revision
            Repeater {
                model: page.v.rows || []
                delegate: Column {
                    required property var modelData
                    width: parent.width
                    spacing: 6
                    topPadding: 3; bottomPadding: 3
                    Row {
                        width: parent.width
                        spacing: 8
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.title; textFormat: Text.PlainText
                            font.family: "Noto Sans CJK SC"; font.pixelSize: 13; font.weight: Font.DemiBold
                            color: page.primary
                        }
                        Text {
                            visible: modelData.inUse
                            anchors.verticalCenter: parent.verticalCenter
                            text: L.t("正在使用") + L.revision
                            font.family: "Noto Sans CJK SC"; font.pixelSize: 10; font.weight: Font.DemiBold
                            color: "#34c759"
                        }
                        Item { width: 1; height: 1 }
                        Button {
                            text: L.t("编辑") + L.revision
                            onClicked: webPage.editWebEngine(modelData.id)
                        }
                        ToolButton {
                            icon.source: root.symbol("trash", "ff3b30")
                            ToolTip.visible: hovered
                            ToolTip.text: L.t("删除这个自定义搜索") + L.revision
                            Accessible.name: modelData.deleteLabel
                            onClicked: webPage.deleteWebEngine(modelData.id)
                        }
                    }
                    TextEdit {
                        width: parent.width
                        readOnly: true; selectByMouse: true
                        wrapMode: TextEdit.WrapAnywhere
                        textFormat: TextEdit.PlainText
                        text: modelData.template
                        font.family: "monospace"; font.pixelSize: 11
                        color: page.secondary
                    }
                }
            }
        }

        FormSection {
            title: L.t("联网边界") + L.revision
            Caption { secondary: false; font.pixelSize: 12; text: L.t("网页模式只在按下回车后才把关键词交给默认浏览器。") + L.revision }
            Caption { text: L.t("完整的联网时机见「隐私」页。") + L.revision }
        }
    }
}
