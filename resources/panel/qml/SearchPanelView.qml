// The palette's root view. It draws what `panelController.view` holds and
// forwards input to `panelController` (and, for the banners, layers and AI
// views, to `panelActions`); every decision is made in C++.
//
// Keyboard focus: the query field holds it, except while a banner control,
// the actions menu or the confirmation sheet has it. A banner focus request
// moves it to the banner control the view names (`bannerTarget`); from
// there Tab follows the controls, and the palette is told whether a banner
// control has the keyboard, so its key routing leaves Up and Down to it.
import QtQuick
// The Basic style by name: the style chooser and a platform style (with
// their plugins) stay unloaded, which the palette draws without.
import QtQuick.Controls.Basic

Rectangle {
    id: root
    readonly property var v: panelController.view
    readonly property string cjkFont: "Noto Sans CJK SC"
    color: v.background
    radius: 18
    border.width: 1
    border.color: Qt.rgba(v.primary === "#ffffff" ? 1 : 0, v.primary === "#ffffff" ? 1 : 0, v.primary === "#ffffff" ? 1 : 0, 0.12)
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
                            MouseArea { anchors.fill: parent; onClicked: panelController.switchMode(index); ToolTip.text: modelData.tooltip; ToolTip.visible: containsMouse; hoverEnabled: true }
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
            width: parent.width
            height: parent.height - header.height
            visible: root.v.expanded
            active: root.v.expanded || root.expandedPartWanted
            sourceComponent: expandedPart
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
        MouseArea { anchors.fill: parent; hoverEnabled: true; onClicked: parent.clicked(); ToolTip.text: parent.tip; ToolTip.visible: containsMouse }
    }

    Component {
        id: compactPart
        Item {
            Rectangle { width: parent.width; height: 1; color: root.border.color; opacity: 0.55 }
            Row {
                x: 18; height: 40; width: parent.width - 36
                Text { id: compactKey; text: root.v.footer.compactHotKey; textFormat: Text.PlainText; font.family: root.cjkFont; font.pixelSize: 11; color: root.v.secondary; anchors.verticalCenter: parent.verticalCenter }
                Item { width: parent.width - compactKey.width - compactHint.width; height: 1 }
                Text { id: compactHint; text: root.v.footer.compactInstruction; textFormat: Text.PlainText; font.family: root.cjkFont; font.pixelSize: 11; color: root.v.secondary; anchors.verticalCenter: parent.verticalCenter }
            }
        }
    }

    Component {
        id: expandedPart
        Item {
            Rectangle { id: topDivider; width: parent.width; height: 1; color: root.border.color; opacity: 0.55 }
            Column {
                id: strips
                y: 1; width: parent.width
                Component.onCompleted: root.stripColumn = strips
                Component.onDestruction: if (root.stripColumn === strips) root.stripColumn = null
                Repeater {
                    model: root.v.strips
                    delegate: Loader {
                        required property string modelData
                        width: strips.width
                        sourceComponent: modelData === "resultTypeBar" ? typeBar
                                       : modelData === "feedback" || modelData === "notice" ? infoRow
                                       : modelData === "webEngine" ? webEngineRow
                                       : modelData === "interpretation" ? interpretationBanner
                                       : modelData === "intentPlan" ? intentBanner
                                       : modelData === "cloudUnderstanding" ? cloudBanner : null
                        height: item ? item.height : 0
                        property string stripName: modelData
                    }
                }
            }
            Loader {
                id: main
                anchors.top: strips.bottom
                anchors.bottom: footer.top
                width: parent.width
                sourceComponent: root.v.mainRegion === "conversation" ? conversation
                               : root.v.mainRegion === "results" ? resultList
                               : root.v.mainRegion === "emptyState" ? emptyState
                               : root.v.mainRegion === "searchingStatus" ? searching
                               : root.v.mainRegion === "calculation" ? calculationCard
                               : root.v.mainRegion === "calculationError" ? calculationError
                               : root.v.mainRegion === "diagnosticReport" ? diagnosisCard : null
            }
            Rectangle {
                id: footer
                anchors.bottom: parent.bottom
                width: parent.width; height: 32
                color: "transparent"
                Rectangle { width: parent.width; height: 1; color: root.border.color; opacity: 0.45 }
                Row {
                    x: 16; width: parent.width - 32; height: 32; spacing: 14
                    Text { id: hotKey; text: root.v.footer.hotKey; textFormat: Text.PlainText; font.family: root.cjkFont; font.pixelSize: 11; color: root.v.secondary; anchors.verticalCenter: parent.verticalCenter }
                    Item { width: Math.max(0, parent.width - hotKey.width - hints.width - 28); height: 1 }
                    Row {
                        id: hints; spacing: 14; anchors.verticalCenter: parent.verticalCenter
                        Text { objectName: "footerStop"; visible: root.v.footer.stopTitle !== ""; text: root.v.footer.stopTitle; textFormat: Text.PlainText; color: "#9e470f"; font.family: root.cjkFont; font.pixelSize: 11
                               MouseArea { anchors.fill: parent; onClicked: panelController.stop() } }
                        Repeater { model: root.v.footer.keyHints
                            delegate: Text { required property string modelData; text: modelData; textFormat: Text.PlainText; font.family: root.cjkFont; font.pixelSize: 11; color: root.v.secondary } }
                        Text { text: root.v.footer.close; textFormat: Text.PlainText; font.family: root.cjkFont; font.pixelSize: 11; color: root.v.secondary }
                    }
                }
            }
        }
    }

    Component {
        id: typeBar
        Rectangle {
            height: 32; color: Qt.rgba(0.5, 0.5, 0.5, 0.05)
            Row {
                x: 18; spacing: 2; anchors.verticalCenter: parent.verticalCenter
                Repeater {
                    model: root.v.resultTabs
                    delegate: Rectangle {
                        required property var modelData
                        required property int index
                        width: tabText.width + 16; height: 22; radius: 8
                        color: modelData.selected ? "#1c59b8" : "transparent"
                        Accessible.name: modelData.title
                        Text { id: tabText; anchors.centerIn: parent; text: modelData.title; textFormat: Text.PlainText; font.family: root.cjkFont; font.pixelSize: 12; font.weight: Font.Medium
                               color: modelData.selected ? "white" : root.v.secondary; opacity: modelData.hasResults || modelData.selected ? 1 : 0.4 }
                        MouseArea { anchors.fill: parent; enabled: modelData.enabled; hoverEnabled: true; onClicked: panelController.setResultFilter(index); ToolTip.text: modelData.tooltip; ToolTip.visible: containsMouse }
                    }
                }
            }
        }
    }

    Component {
        id: infoRow
        // One message: the search's feedback or the notice, by the strip it fills.
        Rectangle {
            readonly property string message: parent && parent.stripName === "feedback" ? root.v.feedback : root.v.notice
            objectName: parent ? parent.stripName + "Row" : ""
            height: msg.height + 18
            color: "transparent"
            Accessible.role: Accessible.StaticText
            Accessible.name: message
            Rectangle { anchors.fill: parent; color: root.v.tint; opacity: 0.08 }
            Image { x: 18; y: 9; source: root.v.infoSymbol; width: 13; height: 13; sourceSize: Qt.size(26, 26) }
            Text { id: msg; x: 39; y: 9; width: parent.width - 57; text: parent.message; textFormat: Text.PlainText; wrapMode: Text.Wrap; font.family: root.cjkFont; font.pixelSize: 12; color: root.v.secondary }
        }
    }

    Component { id: webEngineRow; WebEngineRow { view: root.v; fontFamily: root.cjkFont; onEngineChosen: root.focusQueryField() } }
    Component { id: interpretationBanner; InterpretationBanner { view: root.v; fontFamily: root.cjkFont } }
    Component { id: intentBanner; IntentPlanBanner { view: root.v; fontFamily: root.cjkFont } }
    Component { id: cloudBanner; CloudUnderstandingBanner { view: root.v; fontFamily: root.cjkFont } }
    Component { id: conversation; AIConversationView { v: root.v; fontFamily: root.cjkFont } }

    Component {
        id: resultList
        ListView {
            id: list
            objectName: "resultList"
            clip: true
            spacing: 3
            topMargin: 7; bottomMargin: 7
            leftMargin: 8; rightMargin: 8
            model: panelController.rows
            reuseItems: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            Component.onCompleted: { root.listView = list; keepSelectionInView() }
            // A strip above the list (a banner, the type bar) appearing after
            // the rows shortens the list from the top: show the list from its
            // first row again, scrolled only as far as the selected row needs.
            onHeightChanged: keepSelectionInView()
            function keepSelectionInView() {
                positionViewAtBeginning()
                if (root.v.selectedIndex > 0 && root.v.selectedIndex < count) positionViewAtIndex(root.v.selectedIndex, ListView.Contain)
            }
            delegate: ResultRow { width: list.width - 16; view: root.v; cjkFont: root.cjkFont }
        }
    }
    property var listView: null

    Component {
        id: emptyState
        Column {
            spacing: 10
            Item { width: 1; height: 40 }
            Image { anchors.horizontalCenter: parent.horizontalCenter; source: root.v.emptyState.symbol; width: 30; height: 30; sourceSize: Qt.size(60, 60) }
            Text { anchors.horizontalCenter: parent.horizontalCenter; text: root.v.emptyState.title; textFormat: Text.PlainText; font.family: root.cjkFont; font.pixelSize: 15; font.weight: Font.Medium; color: root.v.primary }
            Text { width: root.width - 80; anchors.horizontalCenter: parent.horizontalCenter; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap
                   text: root.v.emptyState.hint; textFormat: Text.PlainText; font.family: root.cjkFont; font.pixelSize: 12; color: root.v.secondary }
            PaletteButton {
                visible: root.v.emptyState.offersDiagnosis
                anchors.horizontalCenter: parent.horizontalCenter
                style: "bordered"; title: root.v.emptyState.diagnosisTitle
                tint: root.v.tint; fontFamily: root.cjkFont; fontSize: 12
                onClicked: panelController.diagnose()
            }
        }
    }

    Component {
        id: searching
        Item {
            Row {
                anchors.centerIn: parent; spacing: 12
                BusyIndicator { width: 20; height: 20; running: true }
                Text { text: root.v.emptyState.searching; textFormat: Text.PlainText; font.family: root.cjkFont; font.pixelSize: 13; color: root.v.secondary }
            }
        }
    }

    Component {
        id: calculationCard
        Column {
            padding: 22; spacing: 16
            Accessible.name: root.v.calculation.accessibleName
            Text { text: root.v.calculation.origin; textFormat: Text.PlainText; font.family: root.cjkFont; font.pixelSize: 12; font.weight: Font.DemiBold; color: root.v.tint }
            Text { text: root.v.calculation.understood; textFormat: Text.PlainText; font.family: root.cjkFont; font.pixelSize: 14; color: root.v.secondary }
            Row {
                spacing: 10
                Text { text: root.v.calculation.relation; textFormat: Text.PlainText; font.pixelSize: 22; color: root.v.secondary; anchors.baseline: result.baseline }
                Text { id: result; text: root.v.calculation.result; textFormat: Text.PlainText; font.family: root.cjkFont; font.pixelSize: 34; font.weight: Font.DemiBold; color: root.v.primary }
            }
            PaletteButton {
                style: "prominent"; title: root.v.calculation.copy; symbol: root.v.calculation.copySymbol
                tint: root.v.calculation.tint; fontFamily: root.cjkFont; fontSize: 12
                onClicked: panelController.copyCalculationResult()
            }
        }
    }

    Component {
        id: calculationError
        Column {
            padding: 22; spacing: 12
            Text { text: root.v.calculation.errorTitle; textFormat: Text.PlainText; font.family: root.cjkFont; font.pixelSize: 15; font.weight: Font.DemiBold; color: "orange" }
            Text { width: root.width - 44; wrapMode: Text.Wrap; text: root.v.calculation.error; textFormat: Text.PlainText; font.family: root.cjkFont; font.pixelSize: 13; color: root.v.primary }
            Text { width: root.width - 44; wrapMode: Text.Wrap; text: root.v.calculation.errorHint; textFormat: Text.PlainText; font.family: root.cjkFont; font.pixelSize: 11; color: root.v.secondary }
        }
    }

    Component {
        id: diagnosisCard
        Flickable {
            clip: true
            contentHeight: card.height
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: card
                x: 22; y: 22; width: parent.width - 44; spacing: 14
                readonly property var d: root.v.diagnosis
                Row {
                    spacing: 12
                    Image { source: card.d.symbol; width: 24; height: 24; sourceSize: Qt.size(48, 48) }
                    Column {
                        spacing: 6; width: card.width - 36
                        Text { width: parent.width; wrapMode: Text.Wrap; text: card.d.title; textFormat: Text.PlainText; font.family: root.cjkFont; font.pixelSize: 15; font.weight: Font.DemiBold; color: root.v.primary }
                        Text { width: parent.width; wrapMode: Text.Wrap; text: card.d.detail; textFormat: Text.PlainText; font.family: root.cjkFont; font.pixelSize: 13; color: root.v.secondary }
                    }
                }
                Rectangle {
                    visible: card.d.samplePaths.length > 0
                    width: card.width; height: paths.height + 20; radius: 8
                    color: Qt.rgba(0.5, 0.5, 0.5, 0.09)
                    Column {
                        id: paths; x: 10; y: 10; width: parent.width - 20; spacing: 5
                        Repeater {
                            model: card.d.samplePaths
                            delegate: Text { required property string modelData; width: paths.width; text: modelData; textFormat: Text.PlainText; elide: Text.ElideMiddle; font.family: "monospace"; font.pixelSize: 11; color: root.v.secondary }
                        }
                    }
                }
                Row {
                    spacing: 6
                    Image { source: card.d.suggestionSymbol; width: 13; height: 13; sourceSize: Qt.size(26, 26); anchors.verticalCenter: parent.verticalCenter }
                    Text { width: card.width - 19; wrapMode: Text.Wrap; text: card.d.suggestion; textFormat: Text.PlainText; font.family: root.cjkFont; font.pixelSize: 13; color: root.v.primary }
                }
                Item {
                    width: card.width; height: 28
                    Row {
                        spacing: 8
                        Repeater {
                            model: card.d.actions
                            delegate: Button {
                                required property var modelData
                                text: modelData.title; icon.source: modelData.symbol; icon.width: 13; icon.height: 13
                                font.family: root.cjkFont; font.pixelSize: 12
                                onClicked: panelController.performDiagnosticAction(modelData.action)
                            }
                        }
                    }
                    Button {
                        anchors.right: parent.right; flat: true
                        text: card.d.back; font.family: root.cjkFont; font.pixelSize: 12
                        onClicked: panelController.closeDiagnosticReport()
                    }
                }
            }
        }
    }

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
    FileDetailsCard {
        anchors.fill: parent
        view: root.v
        fontFamily: root.cjkFont
    }
    AIContextConfirmation {
        id: confirmation
        anchors.fill: parent
        view: root.v
        fontFamily: root.cjkFont
        onVisibleChanged: {
            if (visible) Qt.callLater(() => confirmation.takeKeyboard())
            else root.focusQueryField()
        }
    }
}
