// The palette's list part: the strips (result types, messages, banners),
// the main region (results, empty state, calculation, conversation,
// diagnosis) and the footer. The palette builds it once its first frame is
// out and keeps it (see SearchPanelView.qml), so the controls and layouts it
// uses are loaded after that frame, not before it.
import QtQuick
import QtQuick.Controls.Basic

Item {
    id: part
    // The palette's root view: its view map, font, border and focus helpers.
    required property Item host

    Rectangle { id: topDivider; width: parent.width; height: 1; color: host.border.color; opacity: 0.55 }
    Column {
        id: strips
        y: 1; width: parent.width
        Component.onCompleted: host.stripColumn = strips
        Component.onDestruction: if (host.stripColumn === strips) host.stripColumn = null
        Repeater {
            model: host.v.strips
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
    // The list stays built, hidden while another region shows: each query
    // that went through no rows (an empty state, the moment before its
    // first rows) rebuilt it and all its rows.
    ListView {
        id: list
        objectName: "resultList"
        anchors.top: strips.bottom
        anchors.bottom: footer.top
        width: parent.width
        visible: host.v.mainRegion === "results"
        clip: true
        spacing: 3
        topMargin: 7; bottomMargin: 7
        leftMargin: 8; rightMargin: 8
        model: panelController.rows
        reuseItems: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        Component.onCompleted: { host.listView = list; keepSelectionInView() }
        // A strip above the list (a banner, the type bar) appearing after
        // the rows shortens the list from the top: show the list from its
        // first row again, scrolled only as far as the selected row needs.
        onHeightChanged: keepSelectionInView()
        onVisibleChanged: if (visible) keepSelectionInView()
        function keepSelectionInView() {
            positionViewAtBeginning()
            if (host.v.selectedIndex > 0 && host.v.selectedIndex < count) positionViewAtIndex(host.v.selectedIndex, ListView.Contain)
        }
        delegate: ResultRow { width: list.width - 16; view: host.v; cjkFont: host.cjkFont }
        onCountChanged: if (count > 0) part.rowsShown = true
    }
    // One row built, hidden, with the part, until the first rows come: the
    // row's component and its texts' fonts at the row's sizes and weights
    // are loaded then, ahead, not in the frame that draws the first answer.
    property bool rowsShown: false
    Loader {
        active: !part.rowsShown
        visible: false
        sourceComponent: ResultRow {
            width: list.width - 16; view: host.v; cjkFont: host.cjkFont
            index: -1; title: "Lomantis 岚衡"; subtitle: "/usr/share/applications"; kindLabel: "应用"; reason: "名称包含关键词"
            iconSource: ""; showsFileIcon: true; pinned: false; selected: true; sectionHead: false
            accessibleName: ""; accessibleHint: ""
        }
    }
    Loader {
        id: main
        anchors.top: strips.bottom
        anchors.bottom: footer.top
        width: parent.width
        sourceComponent: host.v.mainRegion === "conversation" ? conversation
                       : host.v.mainRegion === "emptyState" ? emptyState
                       : host.v.mainRegion === "searchingStatus" ? searching
                       : host.v.mainRegion === "calculation" ? calculationCard
                       : host.v.mainRegion === "calculationError" ? calculationError
                       : host.v.mainRegion === "diagnosticReport" ? diagnosisCard : null
    }
    Rectangle {
        id: footer
        anchors.bottom: parent.bottom
        width: parent.width; height: 32
        color: "transparent"
        Rectangle { width: parent.width; height: 1; color: host.border.color; opacity: 0.45 }
        Row {
            x: 16; width: parent.width - 32; height: 32; spacing: 14
            Text { id: hotKey; text: host.v.footer.hotKey; Accessible.role: Accessible.StaticText; Accessible.name: text; textFormat: Text.PlainText; font.family: host.cjkFont; font.pixelSize: 11; color: host.v.secondary; anchors.verticalCenter: parent.verticalCenter }
            Item { width: Math.max(0, parent.width - hotKey.width - hints.width - 28); height: 1 }
            Row {
                id: hints; spacing: 14; anchors.verticalCenter: parent.verticalCenter
                Text { objectName: "footerStop"; visible: host.v.footer.stopTitle !== ""; text: host.v.footer.stopTitle; textFormat: Text.PlainText; color: "#9e470f"; font.family: host.cjkFont; font.pixelSize: 11
                       MouseArea { anchors.fill: parent; onClicked: panelController.stop() } }
                Repeater { model: host.v.footer.keyHints
                    delegate: Text { required property string modelData; text: modelData; textFormat: Text.PlainText; font.family: host.cjkFont; font.pixelSize: 11; color: host.v.secondary } }
                Text { text: host.v.footer.close; textFormat: Text.PlainText; font.family: host.cjkFont; font.pixelSize: 11; color: host.v.secondary }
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
                    model: host.v.resultTabs
                    delegate: Rectangle {
                        required property var modelData
                        required property int index
                        width: tabText.width + 16; height: 22; radius: 8
                        color: modelData.selected ? "#1c59b8" : "transparent"
                        Accessible.name: modelData.title
                        Text { id: tabText; anchors.centerIn: parent; text: modelData.title; textFormat: Text.PlainText; font.family: host.cjkFont; font.pixelSize: 12; font.weight: Font.Medium
                               color: modelData.selected ? "white" : host.v.secondary; opacity: modelData.hasResults || modelData.selected ? 1 : 0.4 }
                        MouseArea { anchors.fill: parent; enabled: modelData.enabled; hoverEnabled: true; onClicked: panelController.setResultFilter(index)
                                    onContainsMouseChanged: host.showTip(parent, containsMouse ? modelData.tooltip : "") }
                    }
                }
            }
        }
    }

    Component {
        id: infoRow
        // One message: the search's feedback or the notice, by the strip it
        // fills. Feedback that says why bookmarks could not be read offers
        // what helps below it: read them again, or the settings' Web page.
        Rectangle {
            id: info
            readonly property bool isFeedback: parent !== null && parent.stripName === "feedback"
            readonly property string message: isFeedback ? host.v.feedback : host.v.notice
            // A notice that left keeps its place, blank, until the rows change.
            readonly property bool reserved: !isFeedback && host.v.noticeReserved
            readonly property var bookmarkActions: host.v.bookmarkActions
            objectName: parent ? parent.stripName + "Row" : ""
            height: msg.height + (actions.visible ? actions.height + 6 : 0) + 18
            color: "transparent"
            Accessible.role: Accessible.StaticText
            Accessible.name: reserved ? "" : message
            Accessible.ignored: reserved
            Rectangle { anchors.fill: parent; color: host.v.tint; opacity: 0.08; visible: !info.reserved }
            Image { x: 18; y: 9; source: host.v.infoSymbol; width: 13; height: 13; sourceSize: Qt.size(26, 26); visible: !info.reserved }
            Text { id: msg; x: 39; y: 9; width: parent.width - 57; text: parent.message; textFormat: Text.PlainText; wrapMode: Text.Wrap; font.family: host.cjkFont; font.pixelSize: 12; color: host.v.secondary; opacity: info.reserved ? 0 : 1 }
            Flow {
                id: actions
                objectName: "bookmarkReadActions"
                visible: info.isFeedback && info.bookmarkActions.shown
                x: 39; y: msg.y + msg.height + 6; width: parent.width - 57
                spacing: 8
                PaletteButton {
                    style: "bordered"; compact: true
                    title: info.bookmarkActions.shown ? info.bookmarkActions.retry : ""
                    help: info.bookmarkActions.shown ? info.bookmarkActions.retryHelp : ""
                    tint: host.v.tint; fontFamily: host.cjkFont
                    bannerFocus: "bookmarkRetry"
                    onClicked: panelActions.retryBookmarkReading()
                }
                PaletteButton {
                    style: "bordered"; compact: true
                    title: info.bookmarkActions.shown ? info.bookmarkActions.settings : ""
                    tint: host.v.tint; fontFamily: host.cjkFont
                    bannerFocus: "bookmarkSettings"
                    onClicked: panelActions.openBookmarkSettings()
                }
            }
        }
    }

    Component { id: webEngineRow; WebEngineRow { view: host.v; fontFamily: host.cjkFont; onEngineChosen: host.focusQueryField() } }
    Component { id: interpretationBanner; InterpretationBanner { view: host.v; fontFamily: host.cjkFont } }
    Component { id: intentBanner; IntentPlanBanner { view: host.v; fontFamily: host.cjkFont } }
    Component { id: cloudBanner; CloudUnderstandingBanner { view: host.v; fontFamily: host.cjkFont } }
    Component { id: conversation; AIConversationView { v: host.v; fontFamily: host.cjkFont } }

    Component {
        id: emptyState
        Column {
            spacing: 10
            Item { width: 1; height: 40 }
            Image { anchors.horizontalCenter: parent.horizontalCenter; source: host.v.emptyState.symbol; width: 30; height: 30; sourceSize: Qt.size(60, 60) }
            Text { anchors.horizontalCenter: parent.horizontalCenter; text: host.v.emptyState.title; textFormat: Text.PlainText; font.family: host.cjkFont; font.pixelSize: 15; font.weight: Font.Medium; color: host.v.primary }
            Text { width: host.width - 80; anchors.horizontalCenter: parent.horizontalCenter; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap
                   text: host.v.emptyState.hint; textFormat: Text.PlainText; font.family: host.cjkFont; font.pixelSize: 12; color: host.v.secondary }
            PaletteButton {
                visible: host.v.emptyState.offersDiagnosis
                anchors.horizontalCenter: parent.horizontalCenter
                style: "bordered"; title: host.v.emptyState.diagnosisTitle
                tint: host.v.tint; fontFamily: host.cjkFont; fontSize: 12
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
                Text { text: host.v.emptyState.searching; textFormat: Text.PlainText; font.family: host.cjkFont; font.pixelSize: 13; color: host.v.secondary }
            }
        }
    }

    Component {
        id: calculationCard
        Column {
            padding: 22; spacing: 16
            Accessible.name: host.v.calculation.accessibleName
            Text { text: host.v.calculation.origin; textFormat: Text.PlainText; font.family: host.cjkFont; font.pixelSize: 12; font.weight: Font.DemiBold; color: host.v.tint }
            Text { text: host.v.calculation.understood; textFormat: Text.PlainText; font.family: host.cjkFont; font.pixelSize: 14; color: host.v.secondary }
            Row {
                spacing: 10
                Text { text: host.v.calculation.relation; textFormat: Text.PlainText; font.pixelSize: 22; color: host.v.secondary; anchors.baseline: result.baseline }
                Text { id: result; text: host.v.calculation.result; textFormat: Text.PlainText; font.family: host.cjkFont; font.pixelSize: 34; font.weight: Font.DemiBold; color: host.v.primary }
            }
            PaletteButton {
                style: "prominent"; title: host.v.calculation.copy; symbol: host.v.calculation.copySymbol
                tint: host.v.calculation.tint; fontFamily: host.cjkFont; fontSize: 12
                onClicked: panelController.copyCalculationResult()
            }
        }
    }

    Component {
        id: calculationError
        Column {
            padding: 22; spacing: 12
            Text { text: host.v.calculation.errorTitle; textFormat: Text.PlainText; font.family: host.cjkFont; font.pixelSize: 15; font.weight: Font.DemiBold; color: "orange" }
            Text { width: host.width - 44; wrapMode: Text.Wrap; text: host.v.calculation.error; textFormat: Text.PlainText; font.family: host.cjkFont; font.pixelSize: 13; color: host.v.primary }
            Text { width: host.width - 44; wrapMode: Text.Wrap; text: host.v.calculation.errorHint; textFormat: Text.PlainText; font.family: host.cjkFont; font.pixelSize: 11; color: host.v.secondary }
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
                readonly property var d: host.v.diagnosis
                Row {
                    spacing: 12
                    Image { source: card.d.symbol; width: 24; height: 24; sourceSize: Qt.size(48, 48) }
                    Column {
                        spacing: 6; width: card.width - 36
                        Text { width: parent.width; wrapMode: Text.Wrap; text: card.d.title; textFormat: Text.PlainText; font.family: host.cjkFont; font.pixelSize: 15; font.weight: Font.DemiBold; color: host.v.primary }
                        Text { width: parent.width; wrapMode: Text.Wrap; text: card.d.detail; textFormat: Text.PlainText; font.family: host.cjkFont; font.pixelSize: 13; color: host.v.secondary }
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
                            delegate: Text { required property string modelData; width: paths.width; text: modelData; textFormat: Text.PlainText; elide: Text.ElideMiddle; font.family: "monospace"; font.pixelSize: 11; color: host.v.secondary }
                        }
                    }
                }
                Row {
                    spacing: 6
                    Image { source: card.d.suggestionSymbol; width: 13; height: 13; sourceSize: Qt.size(26, 26); anchors.verticalCenter: parent.verticalCenter }
                    Text { width: card.width - 19; wrapMode: Text.Wrap; text: card.d.suggestion; textFormat: Text.PlainText; font.family: host.cjkFont; font.pixelSize: 13; color: host.v.primary }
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
                                font.family: host.cjkFont; font.pixelSize: 12
                                onClicked: panelController.performDiagnosticAction(modelData.action)
                            }
                        }
                    }
                    Button {
                        anchors.right: parent.right; flat: true
                        text: card.d.back; font.family: host.cjkFont; font.pixelSize: 12
                        onClicked: panelController.closeDiagnosticReport()
                    }
                }
            }
        }
    }
}
