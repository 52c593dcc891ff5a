// A page that fills the screen and scrolls when told: the window under a
// scrolling capture started the way a user starts one
// (scroll_from_key_test.py). Prints "shown WIDTHxHEIGHT" once it is drawn
// full screen; lines on its input:
//   "scroll": scrolls it 300 rows, 10 at a time every 100 ms, then prints
//     "scrolled";
//   "rows": shows a list of numbered rows from its top instead, then prints
//     "rows shown";
//   "flick": a wheel flick, 12 notches of 86 rows 30 ms apart, a pause of
//     300 ms, 12 more, then prints "flicked";
//   "check PATH X Y": whether the PNG at PATH is the page from (X, Y) down,
//     row for row, as far as it goes: prints "check ok WIDTHxHEIGHT" or
//     "check wrong WIDTHxHEIGHT".

#include "support/ScrollingTestPage.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>

namespace {

constexpr int notch = 86;
constexpr int notches = 24;

class PageWindow final : public QRasterWindow {
public:
    void setOffset(int offset) {
        offset_ = offset;
        update();
    }
    int offset() const { return offset_; }
    void showRows() {
        rows_ = true;
        announceRows_ = true;
        setOffset(0);
    }
    const QImage& page() const { return page_; }

protected:
    void paintEvent(QPaintEvent*) override {
        const QSize wanted(width(), height() + (rows_ ? notch * notches + 28 : 400));
        if (page_.size() != wanted || rows_ != pageIsRows_) {
            page_ = rows_ ? tavrin::testing::numberedRowsPage(wanted.width(), wanted.height())
                          : tavrin::testing::scrollingTestPage(wanted.width(), wanted.height());
            pageIsRows_ = rows_;
        }
        QPainter(this).drawImage(QPoint(0, 0), page_, QRect(0, offset_, width(), height()));
        if (!announced_ && screen() && size() == screen()->geometry().size()) {
            announced_ = true;
            std::printf("shown %dx%d\n", width(), height());
            std::fflush(stdout);
        }
        if (announceRows_) {
            announceRows_ = false;
            std::printf("rows shown\n");
            std::fflush(stdout);
        }
    }

private:
    QImage page_;
    int offset_ = 0;
    bool announced_ = false;
    bool rows_ = false;
    bool pageIsRows_ = false;
    bool announceRows_ = false;
};

// Whether `image` is the page from (x, y) down, row for row.
bool isPageFrom(const QImage& page, const QImage& image, int x, int y) {
    if (image.isNull() || x + image.width() > page.width() || y + image.height() > page.height()) return false;
    const QImage expected = page.copy(x, y, image.width(), image.height()).convertToFormat(QImage::Format_RGB32);
    return image.convertToFormat(QImage::Format_RGB32) == expected;
}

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
    int turned = 0;
    QTimer wheel;
    QObject::connect(&wheel, &QTimer::timeout, [&] {
        window.setOffset(++turned * notch);
        wheel.setInterval(turned == notches / 2 ? 300 : 30);
        if (turned == notches) {
            wheel.stop();
            std::printf("flicked\n");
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
        if (line == "rows") window.showRows();
        if (line == "flick") wheel.start(30);
        if (line.starts_with("check ")) {
            std::istringstream words(line.substr(6));
            std::string path;
            int x = 0, y = 0;
            words >> path >> x >> y;
            const QImage image(QString::fromStdString(path));
            std::printf("check %s %dx%d\n", isPageFrom(window.page(), image, x, y) ? "ok" : "wrong", image.width(),
                        image.height());
            std::fflush(stdout);
        }
        line.clear();
    });
    return application.exec();
}
