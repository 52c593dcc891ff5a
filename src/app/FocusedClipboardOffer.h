#pragma once
// Puts data on the clipboard where the compositor takes it only from a
// program with the keyboard focus (Wayland: a selection set without a
// focused surface is dropped). When none of our windows has the focus, a
// one-pixel window is shown, the data is offered as soon as the compositor
// gives that window the keyboard, and the window goes away again; the offer
// stays, served by this program, until another program sets the clipboard.
//
// `publish` sets the clipboard (QClipboard); it runs exactly once, from the
// event loop or at once, and answers whether it could. `done` gets that
// answer and whether a focused surface carried it: with no focus after
// `kFocusWaitMs` the data is still published (another compositor may take
// it) and `focused` is false. Main thread only.

#include <functional>

namespace tavrin {

class FocusedClipboardOffer {
public:
    static constexpr int kFocusWaitMs = 2000;

    static void offer(std::function<bool()> publish, std::function<void(bool published, bool focused)> done = {});
};

}  // namespace tavrin
