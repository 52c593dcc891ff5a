// The bookmark import sections of the web page: finding and choosing
// sources, the previews waiting for confirmation, and the imported
// sources with their removal. Everything shown is the bookmark library's
// state; browser, profile and bookmark names are plain text.
import QtQuick
import QtQuick.Controls

Column {
    id: sections
    objectName: "bookmarkSections"
    width: parent ? parent.width : 480
    spacing: 16
    readonly property var b: (webPage.view && webPage.view.bookmarks) || ({})
    readonly property var pending: b.pending || null
    readonly property color primary: settings.dark ? "#e8e8ea" : "#1d1d1f"
    readonly property color secondary: settings.dark ? "#9a9aa0" : "#6b6b70"
    readonly property color orange: "#ff9500"

    component Line: Text {
        width: parent ? parent.width : implicitWidth
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        font.family: "Noto Sans CJK SC"; font.pixelSize: 13
        color: sections.primary
    }

    component Confirmation: Dialog {
        property string message
        property string confirmTitle
        signal confirmed()
        signal cancelled()
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 380
        modal: true
        Caption { width: parent.width; secondary: false; font.pixelSize: 12; text: message }
        footer: DialogButtonBox {
            Button { objectName: "cancel"; text: L.t("取消") + L.revision; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button {
                objectName: "confirm"
                text: confirmTitle
                palette.buttonText: "#ff3b30"
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: confirmed()
        onRejected: cancelled()
    }

    FormSection {
        title: L.t("浏览器书签") + L.revision
        Row {
            spacing: 6
            Image { anchors.verticalCenter: parent.verticalCenter; width: 14; height: 14; sourceSize: Qt.size(28, 28); source: root.symbol("bookmark") }
            Line { wrapMode: Text.NoWrap; width: implicitWidth; font.weight: Font.DemiBold; text: L.t("你选哪个，才读哪个；确认之后才保存") + L.revision }
        }
        Caption { text: L.t("按「查找可导入的书签」，岚衡会列出这台电脑上能找的来源，只显示浏览器和资料名称，不读里面的内容。勾选想看的，下一步才预览，确认后才加密存到本机。") + L.revision }
        Caption { text: L.t("支持 Chrome、Chromium、Edge、Brave、Vivaldi 和 Opera。Firefox 需要先从浏览器导出书签 HTML 文件。") + L.revision }
        Row {
            spacing: 8
            Button {
                objectName: "findBookmarkSources"
                text: L.t("查找可导入的书签") + L.revision
                enabled: sections.b.findEnabled === true
                onClicked: webPage.findBookmarkSources()
            }
            Button {
                visible: sections.b.showsSelectAll === true
                text: L.t("全选") + L.revision
                onClicked: webPage.selectAllBookmarkSources()
            }
            Button {
                visible: sections.b.showsSelectAll === true
                text: L.t("取消全选") + L.revision
                onClicked: webPage.deselectAllBookmarkSources()
            }
        }
        Column {
            visible: (sections.b.candidates || []).length > 0
            width: parent.width
            spacing: 6
            Line { font.pixelSize: 12; font.weight: Font.DemiBold; text: L.t("发现的来源") + L.revision }
            Repeater {
                model: sections.b.candidates || []
                delegate: Row {
                    required property var modelData
                    width: parent.width
                    spacing: 8
                    CheckBox {
                        visible: modelData.selectable
                        checked: modelData.selected
                        Accessible.name: modelData.checkboxLabel
                        onToggled: webPage.setBookmarkSourceSelected(modelData.id, checked)
                    }
                    Image {
                        visible: !modelData.selectable
                        width: 18; height: 18; sourceSize: Qt.size(36, 36)
                        source: root.symbol("arrow.right.circle")
                    }
                    Column {
                        width: parent.width - 26 - (exportButton.visible ? exportButton.width + 8 : 0)
                        spacing: 2
                        Line { text: modelData.name }
                        Caption { text: modelData.status; color: modelData.statusTint === "orange" ? sections.orange : sections.secondary }
                        Caption { visible: !!modelData.message; text: modelData.message || ""; color: sections.orange }
                    }
                    Button {
                        id: exportButton
                        visible: modelData.showsExport
                        enabled: modelData.exportEnabled
                        text: L.t("选择导出的 HTML…") + L.revision
                        onClicked: webPage.chooseExportedBookmarkHTML(modelData.id)
                    }
                }
            }
            Button {
                objectName: "previewSelectedBookmarks"
                highlighted: true
                text: sections.b.previewSelectedTitle || ""
                enabled: sections.b.previewSelectedEnabled === true
                onClicked: webPage.previewSelectedBookmarkSources()
            }
        }
        Row {
            spacing: 12
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: L.t("来源浏览器") + L.revision
                font.family: "Noto Sans CJK SC"; font.pixelSize: 13
                color: sections.primary
            }
            ComboBox {
                id: browserPicker
                objectName: "bookmarkBrowser"
                width: 200
                enabled: sections.b.manualChoiceEnabled === true
                readonly property var values: ["Chrome", "Edge", "Chromium", "Firefox"]
                model: ["Chrome", "Edge", L.t("其他 Chromium 浏览器") + L.revision, "Firefox"]
                currentIndex: Math.max(0, values.indexOf(sections.b.browser || "Chrome"))
                onActivated: index => webPage.setBookmarkBrowser(values[index])
            }
        }
        TextField {
            objectName: "bookmarkProfile"
            width: parent.width
            enabled: sections.b.manualChoiceEnabled === true
            placeholderText: L.t("资料名称（可选，例如 工作）") + L.revision
            text: sections.b.profile || ""
            onTextEdited: webPage.setBookmarkProfile(text)
        }
        Row {
            width: parent.width
            spacing: 8
            Button {
                objectName: "chooseBookmarkFile"
                text: L.t("选择书签文件…") + L.revision
                enabled: sections.b.manualChoiceEnabled === true
                onClicked: webPage.chooseBookmarkFile("")
            }
            Button {
                objectName: "cancelBookmarkImport"
                visible: sections.b.showsCancel === true
                text: L.t("取消本次导入") + L.revision
                onClicked: webPage.cancelBookmarkImport()
            }
            Button {
                objectName: "retryBookmarkLoading"
                visible: sections.b.showsRetryLoad === true
                text: L.t("重试加载索引") + L.revision
                onClicked: webPage.retryBookmarkLoading()
            }
            BusyIndicator {
                visible: sections.b.busy === true
                running: visible
                anchors.verticalCenter: parent.verticalCenter
                width: 16; height: 16
            }
            Caption {
                visible: sections.b.busy === true
                anchors.verticalCenter: parent.verticalCenter
                wrapMode: Text.NoWrap; width: implicitWidth
                text: sections.b.phaseText || ""
            }
        }
        Caption {
            objectName: "bookmarkImportStatus"
            Accessible.name: "bookmark-import-status"
            visible: !!sections.b.status
            text: sections.b.status || ""
            color: sections.b.statusTint === "orange" ? sections.orange : sections.secondary
        }
        Caption { text: L.t("整个过程不联网。不会读你的浏览历史、标签页、Cookie 或密码，只读你选中的书签文件，并加密存在本机。") + L.revision }
    }

    FormSection {
        objectName: "pendingBookmarks"
        visible: sections.pending !== null
        title: L.t("待确认的书签") + L.revision
        Row {
            width: parent.width
            Line { width: parent.width / 2; text: L.t("来源") + L.revision }
            Line { width: parent.width / 2; horizontalAlignment: Text.AlignRight; color: sections.secondary; text: sections.pending ? sections.pending.source : "" }
        }
        Row {
            width: parent.width
            Line { width: parent.width / 2; text: L.t("可导入") + L.revision }
            Line { width: parent.width / 2; horizontalAlignment: Text.AlignRight; color: sections.secondary; text: sections.pending ? sections.pending.count : "" }
        }
        Caption { visible: !!(sections.pending && sections.pending.replacement); text: sections.pending && sections.pending.replacement || "" }
        Caption { text: sections.pending ? sections.pending.skipped : "" }
        Row {
            visible: !!(sections.pending && sections.pending.isEmpty)
            spacing: 4
            Image { width: 12; height: 12; sourceSize: Qt.size(24, 24); source: root.symbol("exclamationmark.triangle.fill", "ff9500") }
            Caption { wrapMode: Text.NoWrap; width: implicitWidth; color: sections.orange; text: L.t("这个来源里没有书签。确认后什么也不会保存。") + L.revision }
        }
        Repeater {
            model: sections.pending ? sections.pending.sample : []
            delegate: Column {
                required property var modelData
                width: parent.width
                spacing: 3
                Line { text: modelData.title; wrapMode: Text.NoWrap; elide: Text.ElideRight }
                Caption { text: modelData.detail; wrapMode: Text.NoWrap; elide: Text.ElideRight }
            }
        }
        Caption { text: L.t("只显示前 5 条，没有打开任何网页。") + L.revision }
        Row {
            spacing: 8
            Button {
                objectName: "confirmPendingBookmarks"
                highlighted: true
                text: L.t("确认并加密保存") + L.revision
                enabled: !!(sections.pending && sections.pending.confirmEnabled)
                onClicked: webPage.confirmPendingBookmarks()
            }
            Button {
                text: L.t("取消") + L.revision
                enabled: !!(sections.pending && sections.pending.cancelEnabled)
                onClicked: webPage.cancelBookmarkImport()
            }
        }
        Caption { text: L.t("确认后会再读一次文件核对。保存过程关掉窗口也不会中断。") + L.revision }
    }

    FormSection {
        objectName: "bookmarkBatch"
        visible: (sections.b.batch || []).length > 0
        title: L.t("批量导入预览") + L.revision
        Repeater {
            model: sections.b.batch || []
            delegate: Row {
                required property var modelData
                width: parent.width
                spacing: 8
                Line { width: parent.width * 0.55 - 8; text: modelData.name }
                Line {
                    width: parent.width * 0.2 - 8
                    horizontalAlignment: Text.AlignRight
                    color: sections.secondary
                    text: modelData.count
                }
                Caption {
                    width: parent.width * 0.25
                    anchors.verticalCenter: parent.verticalCenter
                    color: sections.orange
                    text: modelData.skipped || ""
                }
            }
        }
        Caption { text: L.t("这些还只在内存里。确认后才加密存到本机；某个来源失败，不影响其他来源。") + L.revision }
        Row {
            spacing: 8
            Button {
                objectName: "confirmBookmarkBatch"
                highlighted: true
                text: L.t("确认导入所选来源") + L.revision
                onClicked: webPage.confirmBookmarkBatch()
            }
            Button {
                text: L.t("取消批量导入") + L.revision
                onClicked: webPage.cancelBookmarkImport()
            }
        }
    }

    FormSection {
        objectName: "importedBookmarkSources"
        visible: (sections.b.entries || []).length > 0
        title: L.t("已导入的来源") + L.revision
        Repeater {
            model: sections.b.entries || []
            delegate: Column {
                required property var modelData
                readonly property bool loaded: modelData.form !== "notLoaded"
                width: parent.width
                spacing: 8
                topPadding: 4; bottomPadding: 4
                Item {
                    width: parent.width
                    height: Math.max(entryName.implicitHeight, retryButton.visible ? retryButton.implicitHeight : 0)
                    Line {
                        id: entryName
                        anchors.left: parent.left
                        anchors.right: loaded ? entryCount.left : retryButton.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        font.weight: Font.DemiBold
                        text: modelData.name
                    }
                    Text {
                        id: entryCount
                        visible: loaded
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        font.family: "Noto Sans CJK SC"; font.pixelSize: 13
                        color: sections.secondary
                        text: modelData.count
                    }
                    Button {
                        id: retryButton
                        visible: !loaded
                        anchors.right: revokeShort.left
                        anchors.rightMargin: 6
                        anchors.verticalCenter: parent.verticalCenter
                        enabled: modelData.retryEnabled
                        text: L.t("重试加载") + L.revision
                        onClicked: webPage.reloadBookmarkSource(modelData.id)
                    }
                    Button {
                        id: revokeShort
                        visible: !loaded
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        enabled: modelData.revokeEnabled
                        palette.buttonText: "#ff3b30"
                        text: L.t("撤销") + L.revision
                        onClicked: { webPage.requestBookmarkRevoke(modelData.id); revokeDialog.open() }
                    }
                }
                Caption { text: modelData.detail; color: loaded ? sections.secondary : sections.orange }
                Row {
                    visible: loaded
                    enabled: modelData.actionsEnabled
                    spacing: 6
                    Button {
                        text: L.t("刷新预览") + L.revision
                        enabled: modelData.refreshEnabled
                        onClicked: webPage.refreshBookmarkSource(modelData.id)
                    }
                    Button {
                        text: (modelData.form === "reading" ? L.t("停止读取") : L.t("恢复手动读取")) + L.revision
                        onClicked: webPage.setBookmarkReadingEnabled(modelData.id, modelData.form !== "reading")
                    }
                    Button {
                        text: L.t("重新选择文件…") + L.revision
                        onClicked: webPage.chooseBookmarkFile(modelData.id)
                    }
                    Button {
                        palette.buttonText: "#ff3b30"
                        text: L.t("撤销") + L.revision
                        onClicked: { webPage.requestBookmarkRevoke(modelData.id); revokeDialog.open() }
                    }
                }
            }
        }
        Button {
            objectName: "clearAllBookmarks"
            palette.buttonText: "#ff3b30"
            enabled: sections.b.clearEnabled === true
            text: L.t("清除全部书签索引和授权") + L.revision
            onClicked: clearDialog.open()
        }
        Caption { text: L.t("撤销和清除只删除岚衡保存的数据，不改动浏览器中的原书签。") + L.revision }
    }

    Confirmation {
        id: revokeDialog
        objectName: "revokeBookmarkDialog"
        title: L.t("撤销这个书签来源？") + L.revision
        message: L.t("删除岚衡中的加密索引和访问授权；浏览器原书签不会改变。") + L.revision
        confirmTitle: L.t("撤销来源") + L.revision
        onConfirmed: webPage.confirmBookmarkRevoke()
        onCancelled: webPage.cancelBookmarkRevoke()
    }
    Confirmation {
        id: clearDialog
        objectName: "clearBookmarksDialog"
        title: L.t("清除全部导入书签？") + L.revision
        message: L.t("删除岚衡保存的所有书签索引和授权。以后需要重新选择文件导入。") + L.revision
        confirmTitle: L.t("全部清除") + L.revision
        onConfirmed: webPage.clearAllBookmarks()
    }
}
