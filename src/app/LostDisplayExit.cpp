#include "app/LostDisplayExit.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <unistd.h>

namespace tavrin {
namespace {

// The start of the warning Qt's X11 backend gives just before it exits.
constexpr const char* kLostDisplayWarning = "The X11 connection broke";

struct LostDisplayExitState {
    QtMessageHandler previous = nullptr;
    std::function<void()> beforeExit;
};

// Never destroyed: a message may come while the program is ending.
LostDisplayExitState& lostDisplayExitState() {
    static auto* state = new LostDisplayExitState;
    return *state;
}

void handleMessageWatchingForLostDisplay(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    auto& state = lostDisplayExitState();
    if (state.previous) {
        state.previous(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    }
    if (type != QtWarningMsg || !message.startsWith(QLatin1String(kLostDisplayWarning))) return;
    if (state.beforeExit) state.beforeExit();
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(1);
}

}  // namespace

void installLostDisplayExit(std::function<void()> beforeExit) {
    auto& state = lostDisplayExitState();
    state.beforeExit = std::move(beforeExit);
    state.previous = qInstallMessageHandler(&handleMessageWatchingForLostDisplay);
}

}  // namespace tavrin
