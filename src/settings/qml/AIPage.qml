// The AI connection: profiles, the provider with its address and model,
// the key (kept in the desktop's keyring, never shown), saving and the
// connection test. Every value is the AI settings store's; every status
// line is a text the store publishes.
import QtQuick
import QtQuick.Controls

Flickable {
    id: page
    objectName: "aiPage"
    contentHeight: form.implicitHeight + 24
    clip: true
    ScrollBar.vertical: ScrollBar {}
    readonly property var v: aiPage.view || ({})
    readonly property color primary: settings.dark ? "#e8e8ea" : "#1d1d1f"
    readonly property var tints: ({ "red": "#ff3b30", "green": "#34c759", "orange": "#ff9500",
                                    "secondary": settings.dark ? "#9a9aa0" : "#6b6b70" })

    component Labelled: Row {
        property string label
        default property alias field: slot.data
        width: parent.width
        spacing: 12
        Text {
            width: 90
            anchors.verticalCenter: parent.verticalCenter
            text: label
            font.family: "Noto Sans CJK SC"; font.pixelSize: 13
            color: page.primary
        }
        Item { id: slot; width: parent.width - 102; height: childrenRect.height }
    }

    component Confirmation: Dialog {
        property string message
        property string confirmTitle
        signal confirmed()
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 380
        modal: true
        Caption { width: parent.width; secondary: false; font.pixelSize: 12; text: message }
        footer: DialogButtonBox {
            Button { text: L.t("取消") + L.revision; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button {
                objectName: "confirm"
                text: confirmTitle
                palette.buttonText: "#ff3b30"
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: confirmed()
    }

    Column {
        id: form
        x: 20; y: 8
        width: page.width - 40
        spacing: 16

        FormSection {
            title: L.t("配置 AI 服务") + L.revision
            Caption {
                secondary: false; font.pixelSize: 12
                text: L.t("岚衡不自带 AI。你需要在 DeepSeek、通义千问这类服务里有一个账号，把它的密钥填进来，岚衡才能用它答题、帮你找东西。") + L.revision
            }
            Caption { text: L.t("密钥在服务商的网站后台生成，复制粘贴过来即可。它存在这台电脑的系统密钥环里，以后打开岚衡都在，不用重填。") + L.revision }
        }

        FormSection {
            title: L.t("多套配置") + L.revision
            Labelled {
                label: L.t("当前配置") + L.revision
                Row {
                    spacing: 8
                    ComboBox {
                        objectName: "aiProfiles"
                        width: 200
                        enabled: page.v.profileControlsEnabled === true
                        model: page.v.profiles || []
                        textRole: "name"
                        currentIndex: page.v.activeIndex || 0
                        onActivated: index => aiPage.selectAIProfile(page.v.profiles[index].id)
                    }
                    Button {
                        objectName: "aiNewProfile"
                        text: L.t("新建") + L.revision
                        enabled: page.v.profileControlsEnabled === true
                        onClicked: aiPage.addAIProfile()
                    }
                    Button {
                        objectName: "aiDeleteProfile"
                        text: L.t("删除") + L.revision
                        palette.buttonText: "#ff3b30"
                        enabled: page.v.profileControlsEnabled === true
                        ToolTip.visible: hovered
                        ToolTip.text: L.t("删除当前配置及其密钥") + L.revision
                        Accessible.name: L.t("删除当前配置及其密钥") + L.revision
                        onClicked: deleteProfileDialog.open()
                    }
                }
            }
            Labelled {
                label: L.t("配置名称") + L.revision
                TextField {
                    objectName: "aiProfileName"
                    width: parent.width
                    enabled: page.v.editingEnabled === true
                    text: page.v.profileName || ""
                    onTextEdited: aiPage.setAIProfileName(text)
                }
            }
        }

        FormSection {
            title: L.t("服务商") + L.revision
            Caption { text: L.t("选你注册过的那一家。地址和模型名会自动填好，一般不用改。") + L.revision }
            Labelled {
                label: L.t("服务商") + L.revision
                ComboBox {
                    objectName: "aiProvider"
                    width: 200
                    enabled: page.v.editingEnabled === true
                    model: page.v.providers || []
                    textRole: "label"
                    currentIndex: page.v.providerIndex || 0
                    onActivated: index => aiPage.setAIProvider(page.v.providers[index].id)
                }
            }
            Labelled {
                label: L.t("地址") + L.revision
                TextField {
                    objectName: "aiEndpoint"
                    width: parent.width
                    enabled: page.v.editingEnabled === true
                    text: page.v.endpoint || ""
                    onTextEdited: aiPage.setAIEndpoint(text)
                }
            }
            Labelled {
                label: L.t("模型名") + L.revision
                TextField {
                    objectName: "aiModel"
                    width: parent.width
                    enabled: page.v.editingEnabled === true
                    text: page.v.model || ""
                    onTextEdited: aiPage.setAIModel(text)
                }
            }
            Row {
                visible: page.v.isLocal === true
                width: parent.width
                spacing: 6
                Image { width: 12; height: 12; sourceSize: Qt.size(24, 24); source: root.symbol("desktopcomputer") }
                Caption {
                    width: parent.width - 18
                    text: L.t("Ollama 跑在这台电脑上，所以地址只能是本机。先启动 Ollama，再装好你要用的模型。") + L.revision
                }
            }
        }

        FormSection {
            title: L.t("密钥") + L.revision
            Row {
                visible: page.v.isLocal === true
                width: parent.width
                spacing: 6
                Image { width: 12; height: 12; sourceSize: Qt.size(24, 24); source: root.symbol("checkmark.shield.fill", "34c759") }
                Caption {
                    width: parent.width - 18
                    color: "#34c759"
                    text: L.t("Ollama 本机配置不需要 API Key，也不会添加 Authorization 请求头。") + L.revision
                }
            }
            TextField {
                id: keyField
                objectName: "aiKey"
                visible: page.v.isLocal !== true
                width: parent.width
                echoMode: TextInput.Password
                enabled: page.v.editingEnabled === true
                placeholderText: page.v.keyPlaceholder || ""
                onTextEdited: aiPage.setAPIKeyInput(text)
                // The store forgets the typed key once it is saved or the
                // profile changes; the field follows.
                Connections {
                    target: page
                    function onVChanged() { if (page.v.keyTyped !== true && keyField.text !== "") keyField.text = "" }
                }
            }
            Row {
                visible: page.v.isLocal !== true
                width: parent.width
                spacing: 6
                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 12; height: 12; sourceSize: Qt.size(24, 24)
                    source: page.v.keyStateSymbol === "key" ? root.symbol("lock.open")
                                                             : root.symbol("checkmark.shield.fill", "34c759")
                }
                Caption {
                    objectName: "aiKeyState"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 18 - (deleteKey.visible ? deleteKey.width + 6 : 0)
                    text: page.v.keyStateText || ""
                }
                Button {
                    id: deleteKey
                    objectName: "aiDeleteKey"
                    visible: page.v.showsDeleteKey === true
                    enabled: page.v.deleteKeyEnabled === true
                    font.pixelSize: 11
                    palette.buttonText: "#ff3b30"
                    text: L.t("删除当前密钥") + L.revision
                    onClicked: deleteKeyDialog.open()
                }
            }
        }

        FormSection {
            Row {
                spacing: 8
                Button {
                    objectName: "aiSave"
                    text: L.t("保存配置") + L.revision
                    highlighted: true
                    enabled: page.v.saveEnabled === true
                    onClicked: aiPage.saveAIProfile()
                }
                Button {
                    objectName: "aiTest"
                    text: (page.v.testing ? L.t("正在测试") : L.t("测试一下能不能用")) + L.revision
                    enabled: page.v.testEnabled === true
                    onClicked: aiPage.startAIConnectionTest()
                    BusyIndicator {
                        visible: page.v.testing === true
                        running: visible
                        anchors.verticalCenter: parent.verticalCenter
                        x: 4; width: 16; height: 16
                    }
                }
                Button {
                    objectName: "aiCancelTest"
                    visible: page.v.testing === true
                    text: L.t("取消测试") + L.revision
                    onClicked: aiPage.cancelAIConnectionTest()
                }
            }
            TextEdit {
                objectName: "aiStatus"
                visible: page.v.status !== null && page.v.status !== undefined
                width: parent.width
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                font.family: "Noto Sans CJK SC"; font.pixelSize: 11
                color: page.tints[page.v.statusTint || "secondary"]
                text: page.v.status || ""
            }
            Caption { text: page.v.testDescription || "" }
        }

        FormSection {
            title: L.t("应用资料表") + L.revision
            Caption {
                secondary: false; font.pixelSize: 12
                text: L.t("表里是这台电脑上岚衡能看到的应用。内置和已保存的用途都列在表中。未登记的可以一次补一个，确认后只发送那个名称。") + L.revision
            }
            Button {
                objectName: "openPurposeTable"
                text: L.t("打开应用资料表") + L.revision
                onClicked: aiPage.openPurposeTable()
            }
        }
    }

    PurposeTableSheet {}

    Confirmation {
        id: deleteKeyDialog
        objectName: "deleteKeyDialog"
        title: L.t("确定删除已保存的 API Key？") + L.revision
        confirmTitle: L.t("从密钥环删除") + L.revision
        message: L.t("删除后无法恢复，需要重新输入。") + L.revision
        onConfirmed: aiPage.deleteStoredAIKey()
    }
    Confirmation {
        id: deleteProfileDialog
        objectName: "deleteProfileDialog"
        title: L.t("确定删除“%@”配置？").replace("%@", page.v.profiles && page.v.profiles.length > 0
                                                  ? page.v.profiles[page.v.activeIndex || 0].name : "") + L.revision
        confirmTitle: L.t("删除配置和对应密钥") + L.revision
        message: L.t("其他模型配置和密钥不会受影响。") + L.revision
        onConfirmed: aiPage.deleteActiveAIProfile()
    }
}
