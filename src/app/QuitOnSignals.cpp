/*
 * Turns SIGTERM, SIGINT and SIGHUP into an ordinary call on the event loop. The handler writes a
 * byte to a pipe, a socket notifier wakes on the read end, and its slot empties the pipe and calls
 * quit. If the pipe cannot be made, no handler is installed and the signals keep their previous
 * effect.
 */
#include "app/QuitOnSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace tavrin {
namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe's write end, which the handler writes to; it changes only while
// no handler of ours is installed.
volatile sig_atomic_t quitSignalPipe = -1;

void writeQuitRequest(int signal) {
    // The interrupted code may be about to read errno, so write() must not change it.
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    // A full pipe already holds a request.
    (void)!::write(quitSignalPipe, &byte, 1);
    errno = saved;
}

void setQuitSignalHandler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kQuitSignals) ::sigaction(signal, &action, nullptr);
}

}  // namespace

QuitOnSignals::QuitOnSignals(std::function<void()> quit) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("lomantis: no pipe for the quit signals");
        return;
    }
    readEnd_ = ends[0];
    quitSignalPipe = ends[1];
    notifier_ = std::make_unique<QSocketNotifier>(readEnd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this, quit = std::move(quit)] {
        unsigned char bytes[16];
        // The read end is non-blocking, so the loop ends on an empty pipe; signals that piled up
        // cause one quit.
        while (::read(readEnd_, bytes, sizeof bytes) > 0) {}
        quit();
    });
    setQuitSignalHandler(&writeQuitRequest);
}

QuitOnSignals::~QuitOnSignals() {
    if (readEnd_ < 0) return;
    // The handlers go first: a signal after the close would make them write to a closed
    // descriptor.
    setQuitSignalHandler(SIG_DFL);
    notifier_.reset();
    ::close(quitSignalPipe);
    quitSignalPipe = -1;
    ::close(readEnd_);
}

}  // namespace tavrin
