// A page that fills the screen and scrolls when told: the window under a
// scrolling capture started the way a user starts one
// (scroll_from_key_test.py). Prints "shown WIDTHxHEIGHT" once it is drawn
// full screen; a line "scroll" on its input scrolls it 300 rows, 10 at a
// time every 100 ms, and then prints "scrolled".

#include "support/ScrollingTestPage.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

class PageWindow final : public QRasterWindow {
public:
    void setOffset(int offset) {
        offset_ = offset;
        update();
    }
    int offset() const { return offset_; }

protected:
    void paintEvent(QPaintEvent*) override {
        if (page_.size() != QSize(width(), height() + 400)) page_ = tavrin::testing::scrollingTestPage(width(), height() + 400);
        QPainter(this).drawImage(QPoint(0, 0), page_, QRect(0, offset_, width(), height()));
        if (!announced_ && screen() && size() == screen()->geometry().size()) {
            announced_ = true;
            std::printf("shown %dx%d\n", width(), height());
            std::fflush(stdout);
        }
    }

private:
    QImage page_;
    int offset_ = 0;
    bool announced_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    PageWindow window;
    window.setTitle("Scrolling page");
    window.showFullScreen();

    QTimer scroller;
    QObject::connect(&scroller, &QTimer::timeout, [&] {
        window.setOffset(window.offset() + 10);
        if (window.offset() >= 300) {
            scroller.stop();
            std::printf("scrolled\n");
            std::fflush(stdout);
        }
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string line;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char c = 0;
        if (::read(STDIN_FILENO, &c, 1) != 1) return QCoreApplication::quit();
        if (c != '\n') return line.push_back(c);
        if (line == "scroll") scroller.start(100);
        line.clear();
    });
    return application.exec();
}
