// The palette's root view. It draws what `panelController.view` holds and
// forwards input to `panelController` (and, for the banners, layers and AI
// views, to `panelActions`); every decision is made in C++.
//
// Keyboard focus: the query field holds it, except while a banner control,
// the actions menu or the confirmation sheet has it. A banner focus request
// moves it to the banner control the view names (`bannerTarget`); from
// there Tab follows the controls, and the palette is told whether a banner
// control has the keyboard, so its key routing leaves Up and Down to it.
//
// Only Qt Quick itself is imported here: everything that needs the controls
// or layouts (the list part, the file details card, the confirmation sheet)
// is loaded by its file name when first needed, so their modules and plugins
// are loaded after the palette's first frame, not on the way to it.
import QtQuick

Rectangle {
    id: root
    readonly property var v: panelController.view
    readonly property string cjkFont: "Noto Sans CJK SC"
    color: v.background
    radius: 18
    border.width: 1
    // Through a property of its own: a border colour is set again whenever
    // its binding runs (every change of `v`), and a rectangle whose border
    // is set repaints whole, here the whole panel; the property passes on
    // only a colour that differs.
    readonly property color edgeColor: Qt.rgba(v.primary === "#ffffff" ? 1 : 0, v.primary === "#ffffff" ? 1 : 0, v.primary === "#ffffff" ? 1 : 0, 0.12)
    border.color: edgeColor
    clip: true
    Accessible.name: v.accessibleName

    // The focused item carries `bannerFocus` when it is a banner control.
    readonly property var focusedItem: Window.activeFocusItem
    readonly property bool bannerHasFocus: focusedItem !== null && focusedItem !== undefined
                                           && focusedItem.bannerFocus !== undefined && focusedItem.bannerFocus !== ""
    onBannerHasFocusChanged: panelController.setBannerFocused(bannerHasFocus)

    function focusQueryField() { Qt.callLater(() => queryField.forceActiveFocus()) }
    // The visible, enabled banner control that carries `target`, searched below `item`.
    function bannerControl(item, target) {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (!child.visible) continue
            if (child.bannerFocus === target && child.activeFocusOnTab && child.enabled) return child
            const found = bannerControl(child, target)
            if (found) return found
        }
        return null
    }
    function focusBanner() {
        const control = root.v.bannerTarget !== "" && root.stripColumn ? bannerControl(root.stripColumn, root.v.bannerTarget) : null
        if (control) control.forceActiveFocus()
        else panelController.setBannerFocused(false)
    }
    property var stripColumn: null

    Connections {
        target: panelController
        function onFocusQueryField() { queryField.forceActiveFocus() }
        // A query kept from before is selected: typing replaces it.
        function onQueryFieldShown() { queryField.forceActiveFocus(); queryField.selectAll() }
        function onFocusBanner() { root.focusBanner() }
        function onPrepareViews() { root.expandedPartWanted = true }
        function onScrollToRow(index) { if (root.listView && index >= 0 && index < root.listView.count) root.listView.positionViewAtIndex(index, ListView.Center) }
    }

    // What the palette says to screen readers (notices, the selected row):
    // never drawn, but in the accessibility tree as a notification that is
    // shown anew for every text (screen readers speak a notification when it
    // appears).
    Item {
        objectName: "announcement"
        width: 1; height: 1
        opacity: 0
        visible: false
        Accessible.role: Accessible.Notification
        Accessible.name: panelController.announcement
    }

    Column {
        anchors.fill: parent
        anchors.margins: 1

        Row {  // header
            id: header
            height: 58
            x: 18
            width: parent.width - 36
            spacing: 10
            TextInput {
                id: queryField
                objectName: "queryField"
                // Follows the model (a reset, a restored or capped query); typing writes it back.
                text: root.v.query
                width: header.width - modes.width - 30 - 30 - 2 - 40
                anchors.verticalCenter: parent.verticalCenter
                font.family: root.cjkFont
                font.pixelSize: 20
                color: root.v.primary
                selectByMouse: true
                clip: true
                focus: true
                activeFocusOnTab: true
                Accessible.name: root.v.placeholder
                onTextEdited: panelController.setQuery(text)
                onAccepted: panelController.submit()
                Text {
                    // Fits the field: a long placeholder shrinks, then ends in "…".
                    width: queryField.width
                    text: root.v.placeholder
                    textFormat: Text.PlainText
                    visible: !queryField.text && !queryField.preeditText
                    color: root.v.tertiary
                    font.family: queryField.font.family
                    font.pixelSize: queryField.font.pixelSize
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 14
                    elide: Text.ElideRight
                }
            }
            Rectangle { width: 1; height: 20; anchors.verticalCenter: parent.verticalCenter; color: root.border.color }
            Rectangle {
                id: modes
                anchors.verticalCenter: parent.verticalCenter
                width: modeRow.width + 6; height: modeRow.height + 6; radius: 11
                color: Qt.rgba(0.5, 0.5, 0.5, 0.11)
                Row {
                    id: modeRow
                    x: 3; y: 3; spacing: 3
                    Repeater {
                        model: root.v.modeTabs
                        delegate: Rectangle {
                            required property var modelData
                            required property int index
                            width: tabLabel.width + 14; height: 26; radius: 9
                            color: modelData.selected ? modelData.tint : "transparent"
                            Accessible.role: Accessible.PageTab
                            Accessible.name: modelData.title
                            Row {
                                id: tabLabel
                                anchors.centerIn: parent
                                spacing: 5
                                Image { source: modelData.symbol; width: 12; height: 12; sourceSize: Qt.size(24, 24); anchors.verticalCenter: parent.verticalCenter }
                                Text {
                                    text: modelData.title; textFormat: Text.PlainText
                                    font.family: root.cjkFont; font.pixelSize: 12; font.weight: Font.Medium
                                    color: modelData.selected ? "white" : root.v.secondary
                                }
                            }
                            MouseArea { anchors.fill: parent; onClicked: panelController.switchMode(index); hoverEnabled: true
                                         onContainsMouseChanged: root.showTip(parent, containsMouse ? modelData.tooltip : "") }
                        }
                    }
                }
            }
            Rectangle { width: 1; height: 20; anchors.verticalCenter: parent.verticalCenter; color: root.border.color }
            IconButton { source: root.v.screenshotSymbol; tip: root.v.screenshotTooltip; onClicked: panelController.requestScreenshot() }
            IconButton { source: root.v.settingsSymbol; tip: root.v.settingsTooltip; onClicked: panelController.openSettings() }
        }

        // Both parts stay once built, the one not shown hidden: a query
        // typed into the compact palette shows the list part at once
        // instead of building it (its list, strips and footer) on the way
        // to the first results. The controller asks for the list part
        // ahead (`prepareViews`) once the palette's first frame is out.
        Loader {
            width: parent.width
            height: parent.height - header.height
            visible: !root.v.expanded
            sourceComponent: compactPart
        }
        Loader {
            objectName: "expandedPart"
            width: parent.width
            height: parent.height - header.height
            visible: root.v.expanded
            active: root.v.expanded || root.expandedPartWanted
            Component.onCompleted: setSource("ExpandedPart.qml", { host: root })
        }
    }
    property bool expandedPartWanted: false
    readonly property bool expanded: v.expanded
    onExpandedChanged: if (expanded) expandedPartWanted = true

    component IconButton: Rectangle {
        property alias source: icon.source
        property string tip
        signal clicked()
        width: 30; height: 30; radius: 9
        anchors.verticalCenter: parent.verticalCenter
        color: Qt.rgba(0.5, 0.5, 0.5, 0.11)
        Image { id: icon; anchors.centerIn: parent; width: 15; height: 15; sourceSize: Qt.size(30, 30) }
        MouseArea { anchors.fill: parent; hoverEnabled: true; onClicked: parent.clicked(); onContainsMouseChanged: root.showTip(parent, containsMouse ? parent.tip : "") }
    }

    Component {
        id: compactPart
        Item {
            Rectangle { width: parent.width; height: 1; color: root.border.color; opacity: 0.55 }
            Row {
                x: 18; height: 40; width: parent.width - 36
                Text { id: compactKey; text: root.v.footer.compactHotKey; Accessible.role: Accessible.StaticText; Accessible.name: text; textFormat: Text.PlainText; font.family: root.cjkFont; font.pixelSize: 11; color: root.v.secondary; anchors.verticalCenter: parent.verticalCenter }
                Item { width: parent.width - compactKey.width - compactHint.width; height: 1 }
                Text { id: compactHint; text: root.v.footer.compactInstruction; textFormat: Text.PlainText; font.family: root.cjkFont; font.pixelSize: 11; color: root.v.secondary; anchors.verticalCenter: parent.verticalCenter }
            }
        }
    }

    property var listView: null

    // The layers over the palette, back to front: the actions menu, the file
    // details card, the confirmation of AI context.
    ResultActionsMenu {
        id: actionsMenu
        anchors.fill: parent
        view: root.v
        fontFamily: root.cjkFont
        onVisibleChanged: {
            if (visible) Qt.callLater(() => actionsMenu.focusFirstEntry())
            else root.focusQueryField()
        }
    }
    // These two are built when first shown, then kept.
    Loader {
        id: fileDetails
        anchors.fill: parent
        active: false
        readonly property bool wanted: root.v.fileDetails.shown
        onWantedChanged: if (wanted) active = true
        Component.onCompleted: {
            setSource("FileDetailsCard.qml", { view: root.v, fontFamily: root.cjkFont })
            if (wanted) active = true
        }
        onLoaded: item.view = Qt.binding(() => root.v)
    }
    Loader {
        id: confirmation
        anchors.fill: parent
        active: false
        readonly property bool wanted: root.v.confirmation.shown
        onWantedChanged: if (wanted) active = true
        Component.onCompleted: {
            setSource("AIContextConfirmation.qml", { view: root.v, fontFamily: root.cjkFont })
            if (wanted) active = true
        }
        onLoaded: {
            item.view = Qt.binding(() => root.v)
            if (item.visible) Qt.callLater(() => confirmation.item.takeKeyboard())
        }
        Connections {
            target: confirmation.item
            function onVisibleChanged() {
                if (confirmation.item.visible) Qt.callLater(() => confirmation.item.takeKeyboard())
                else root.focusQueryField()
            }
        }
    }

    // The tip of the header control (or result type) under the pointer:
    // `showTip(owner, text)` shows it under `owner`, an empty text takes it away.
    function showTip(owner, text) {
        if (text === "") {
            if (tipLabel.owner === owner) tipLabel.owner = null
            return
        }
        tipLabel.text = text
        tipLabel.owner = owner
        const at = owner.mapToItem(root, owner.width / 2, owner.height)
        tipLabel.x = Math.max(6, Math.min(root.width - tipLabel.width - 6, at.x - tipLabel.width / 2))
        tipLabel.y = at.y + 6
    }
    // A tip belongs to a control the pointer rests on now: hidden with the
    // palette (its camera button's click hides it), it does not come back
    // with the next showing, which gets no word that the pointer left.
    Connections {
        target: root.Window.window
        function onVisibleChanged() { if (!root.Window.window.visible) tipLabel.owner = null }
    }
    Rectangle {
        id: tipLabel
        property Item owner: null
        property alias text: tipText.text
        objectName: "tip"
        visible: owner !== null && owner.visible
        width: tipText.implicitWidth + 14; height: tipText.implicitHeight + 8
        radius: 6
        color: root.v.background
        border.width: 1
        border.color: Qt.rgba(0.5, 0.5, 0.5, 0.3)
        Text { id: tipText; anchors.centerIn: parent; textFormat: Text.PlainText; font.family: root.cjkFont; font.pixelSize: 11; color: root.v.primary }
    }
}
