// The settings window: the sidebar, a divider and the page of the section
// the controller shows. Pages stay built; switching only shows another.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Rectangle {
    id: root
    width: 780; height: 560
    color: settings.dark ? "#1e1e20" : "#f2f2f5"
    readonly property var view: settings.view

    // The bundled symbol closest to a name the palette does not bundle.
    readonly property var symbolStandIns: ({
        "hand.raised": "hand.raised.fill", "arrow.triangle.2.circlepath": "arrow.clockwise",
        "shippingbox": "square.grid.2x2", "envelope": "questionmark.bubble",
        "bolt.horizontal.circle": "network", "trash": "xmark", "wifi.slash": "network", "return": "keyboard",
        "clock": "clock.arrow.circlepath",
        "exclamationmark.triangle": "exclamationmark.triangle.fill"
    })
    function symbol(name, tint) {
        const shown = symbolStandIns[name] || name
        return "image://palette/symbol/" + shown + "/" + (tint || (settings.dark ? "d0d0d4" : "55555a"))
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0
        SettingsSidebar {
            Layout.preferredWidth: 168
            Layout.fillHeight: true
        }
        Rectangle {
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            color: settings.dark ? "#3a3a3e" : "#d8d8dc"
        }
        StackLayout {
            id: pages
            objectName: "pages"
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: ["general", "search", "shortcuts", "diagnostics", "web", "ai", "aiUnderstanding", "privacy", "about"].indexOf(root.view.section)
            GeneralPage {}
            SearchPage {}
            ShortcutsPage {}
            DiagnosticsPage {}
            WebPage {}
            AIPage {}
            AIUnderstandingPage {}
            PrivacyPage {}
            AboutPage {}
        }
    }
}
