// The palette goes when the keyboard goes to another program, also with
// reduced motion, where it has no fade-out to take back: a focus loss the
// display reports late, after the hot key has shown the palette again and
// just before the keyboard arrives, must not hide it.
#include "core/i18n/AppLocalization.h"
#include "panel/PaletteModel.h"
#include "IdlePaletteModel.h"
#include "panel/SearchPanel.h"
#include "panel/SearchPanelController.h"
#include "support/FakePreferences.h"

#include "support/OffscreenGuiApplication.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>

#include <functional>

namespace tavrin {
namespace {

class QuietModel : public testing::IdlePaletteModel {
public:
    int dismissals = 0;

    void handlePanelDismissal() override { ++dismissals; }
};

// Runs the event loop for `milliseconds`, or until `done` holds.
bool spin(int milliseconds, const std::function<bool()>& done = [] { return false; }) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// What the display reports: the keyboard went to `window` (none: another program).
void reportFocus(QWindow* window) { Q_EMIT qGuiApp->focusWindowChanged(window); }

TEST(PaletteFocusLoss, WithReducedMotionOnlyALossThatLastsHidesThePalette) {
    test::ensureOffscreenGuiApplication();
    testing::FakePreferences defaults;
    AppLocalization l10n(defaults);
    struct Case {
        const char* name;
        std::function<void(SearchPanelController&)> afterLoss;
        bool staysShown;
    };
    const Case cases[] = {
        {"the keyboard goes elsewhere and stays there", [](SearchPanelController&) {}, false},
        {"the keyboard comes back at once", [](SearchPanelController& c) { reportFocus(&c.window()); }, true},
        {"the hot key shows the palette again", [](SearchPanelController& c) { c.show(SearchMode::local); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuietModel model;
        SearchPanelController controller(model, l10n, {.reduceMotion = true});
        controller.show(SearchMode::local);
        ASSERT_TRUE(spin(5000, [&] { return QGuiApplication::focusWindow() == &controller.window(); }));

        reportFocus(nullptr);
        // Within the moment the palette waits, it is still there.
        EXPECT_TRUE(controller.isVisible());
        c.afterLoss(controller);
        spin(SearchPanelController::focusLossHideMilliseconds * 4, [&] { return !controller.isVisible(); });
        EXPECT_EQ(controller.isVisible(), c.staysShown);
        EXPECT_EQ(model.dismissals, c.staysShown ? 0 : 1);
        controller.hide();
    }
}

}  // namespace
}  // namespace tavrin
