// What the palette's window benchmarks share: a series' percentile and a
// bounded wait for the window's next drawn frame.
#pragma once

#include <QEventLoop>
#include <QObject>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace tavrin::bench {

// The value at fraction p (0…1) of the sorted series; the series must not be empty.
inline double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * double(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// Runs the event loop until the window has rendered a frame (bounded, 5 s).
inline bool waitForFrame(QQuickWindow& window) {
    QEventLoop loop;
    bool rendered = false;
    auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, [&] {
        rendered = true;
        loop.quit();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    window.update();
    loop.exec();
    QObject::disconnect(connection);
    return rendered;
}

}  // namespace tavrin::bench
