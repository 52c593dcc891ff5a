#pragma once
// The program's end when the session asks for it.
//
// A logout or a shutdown sends SIGTERM, Ctrl+C in a terminal SIGINT and a
// closed terminal SIGHUP; by default each ends the process at once, before
// the quit path writes what the disk refused earlier and flushes the
// stores. Here the three signals take the normal quit path instead: the
// handler only writes one byte into a pipe (async-signal-safe), and the
// event loop, woken by that pipe, calls `quit` on the main thread.
//
// One object per process, made after the application object and kept
// while the event loop runs; its end puts the default handlers back, so a
// signal after that ends the process as usual. Main thread.

#include <functional>
#include <memory>

class QSocketNotifier;

namespace tavrin {

class QuitOnSignals {
public:
    explicit QuitOnSignals(std::function<void()> quit);
    ~QuitOnSignals();
    QuitOnSignals(const QuitOnSignals&) = delete;
    QuitOnSignals& operator=(const QuitOnSignals&) = delete;

private:
    int readEnd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace tavrin
