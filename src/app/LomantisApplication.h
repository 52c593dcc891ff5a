#pragma once
// The composition root: builds every long-lived object of the running
// application in one place, chooses the Linux implementations, and hands
// them to the AppDelegate. run() is the process: it claims the session (a
// second start forwards itself to the running instance and ends), runs the
// launch sequence and then the Qt event loop. Main thread only.

#include <QStringList>

namespace tavrin {

class LomantisApplication {
public:
    // Exit codes of run().
    static constexpr int kExitOk = 0;
    static constexpr int kExitNoDisplay = 2;
    static constexpr int kExitStartupFailed = 3;
    // --ask-ai-about-selection found no selected text to hand over.
    static constexpr int kExitRefused = 4;

    // Answers a sentence for a process that cannot show windows at all, or
    // nothing when a display is there.
    static const char* missingDisplayReason();

    static int run(int argc, char** argv);
};

}  // namespace tavrin
