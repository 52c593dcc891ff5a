#pragma once
// Tells the user what went wrong where they will see it, once per run for
// each kind of failure (`key`): in the palette's notice line while the
// palette is shown, otherwise through the desktop's notification service, so
// nothing is said only inside a hidden window. The desktop's answer is not
// waited for: when it turns out that no notification service took the text,
// the text waits and is shown when the palette next opens, or at once when
// the palette is open by then with no query typed: a notice strip coming in
// over the rows of a query the user is typing would push every row down
// under their eyes (the text then waits for the next opening). Every report
// is also written to standard error, the program's log.
//
// Texts are given in Chinese, as composed (a known sentence with its pieces
// put in), and are put into the interface language when they are shown:
// a notice that waited for the palette speaks the language chosen since.
// Main thread only.

#include "app/PanelControlling.h"
#include "app/ShellModel.h"
#include "core/async/Executor.h"
#include "core/i18n/AppLocalization.h"
#include "platform/workspace/DesktopNotifications.h"

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

class ShellNotices {
public:
    // `desktop` may be null (no session bus); it must outlive this object.
    // The desktop's answers are handled on `main`, which must outlive it too,
    // as must `localization` (null: texts shown as given).
    ShellNotices(PanelControlling& panel, ShellModel& model, platform::DesktopNotifications* desktop,
                 std::string summary, Executor& main, const AppLocalization* localization = nullptr);

    // Reports `text` unless a report of `key` was made already in this run.
    void report(std::string_view key, std::string_view text);
    // The palette was just shown: what is waiting appears in its notice line.
    void paletteDidShow();

    // As given, in Chinese.
    const std::vector<std::string>& waiting() const { return waiting_; }

private:
    std::string shown(std::string_view text) const;
    void desktopRefused(std::string text, const std::string& reason);

    PanelControlling& panel_;
    ShellModel& model_;
    platform::DesktopNotifications* desktop_;
    std::string summary_;
    const AppLocalization* localization_;
    std::set<std::string, std::less<>> reported_;
    std::vector<std::string> waiting_;
    Executor& main_;
    // Held weakly by the answers still to come.
    std::shared_ptr<ShellNotices*> self_ = std::make_shared<ShellNotices*>(this);
};

}  // namespace tavrin
