// Whether the palette may send the typed sentence to the configured model
// when the local rules find nothing. On only after a confirmation naming the
// profile, provider and model; off at once. The switch is the AI settings
// store's.
import QtQuick
import QtQuick.Controls

Flickable {
    id: page
    objectName: "aiUnderstandingPage"
    contentHeight: form.implicitHeight + 24
    clip: true
    ScrollBar.vertical: ScrollBar {}
    readonly property var v: understandingPage.view || ({})

    Column {
        id: form
        x: 20; y: 8
        width: page.width - 40
        spacing: 16

        FormSection {
            Caption {
                font.pixelSize: 12
                text: L.t("这里只影响本机搜索时要不要请 AI 帮忙理解。连接哪个服务、用哪个模型、密钥，都在「AI 连接」页。") + L.revision
            }
        }

        FormSection {
            title: L.t("让 AI 帮我找") + L.revision
            Switch {
                objectName: "cloudSemantic"
                text: L.t("让 AI 帮我理解这句话") + L.revision
                enabled: page.v.toggleEnabled === true
                checked: page.v.on === true
                onToggled: {
                    if (checked) confirmation.open()
                    else understandingPage.setCloudSemanticEnabled(false)
                    checked = Qt.binding(() => page.v.on === true)
                }
            }
            Row {
                visible: page.v.line === "bound"
                width: parent.width
                spacing: 6
                Image { width: 12; height: 12; sourceSize: Qt.size(24, 24); source: root.symbol("checkmark.shield.fill", "34c759") }
                Caption { objectName: "boundTarget"; width: parent.width - 18; color: "#34c759"; text: page.v.bound || "" }
            }
            Caption {
                visible: page.v.line === "testFirst"
                text: L.t("默认关闭。请先保存上方的配置并完成“测试问答与理解”，才能开启。") + L.revision
            }
            Column {
                width: parent.width
                spacing: 6
                Caption { secondary: false; text: L.t("比如你说「上次那个改图的软件」，AI 会把它理解成「修图类应用」，再回到本机查找。") + L.revision }
                Caption { secondary: false; text: L.t("开启后：本机先找。没有直接结果时，按回车才会把这句话发给 AI。打字过程不联网。") + L.revision }
                Caption { secondary: false; text: L.t("关闭后：只按名称、拼音和别名匹配，全程不联网。") + L.revision }
                Caption { text: L.t("建议：常搜模糊说法的人开启；只搜准确名字的人关掉更快。") + L.revision }
            }
            Caption { text: L.t("无论开关如何，都不会发送文件、路径、正文、应用列表、搜索历史或剪贴板。模型只返回待你确认的候选，不会自己打开任何东西。") + L.revision }
        }
    }

    Dialog {
        id: confirmation
        objectName: "cloudSemanticConfirmation"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 400
        modal: true
        title: L.t("开启后会把这句话发给当前模型，可能产生费用。") + L.revision
        // The title is a sentence: it wraps instead of being cut short.
        header: Label {
            text: confirmation.title
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            padding: 12
            bottomPadding: 0
            font.bold: true
        }
        Caption { width: parent.width; secondary: false; font.pixelSize: 12; text: page.v.confirmation || "" }
        footer: DialogButtonBox {
            Button { text: L.t("取消") + L.revision; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button {
                objectName: "confirm"
                text: L.t("我知道了，开启") + L.revision
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: understandingPage.setCloudSemanticEnabled(true)
    }
}
