// Records the frames a scrolling capture reads on an X11 display, at about
// the capture's own pace (one every 60 ms plus the time reading takes),
// while someone scrolls the window under the rectangle: each frame as a
// PNG in a folder. Used to make the fixtures of the stitcher's tests from
// real scrolling.
//
//   tavrin_record_scroll_frames FOLDER X Y WIDTH HEIGHT SECONDS
//
// Frames that show nothing new are kept too: they are what the capture saw.

#include "capture/ScrollingScreenshotSession.h"
#include "platform/linux/x11/XcbScreenGrabber.h"

#include <QGuiApplication>
#include <QImage>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s FOLDER X Y WIDTH HEIGHT SECONDS\n", argv[0]);
        return 2;
    }
    QGuiApplication application(argc, argv);
    const std::string folder = argv[1];
    const std::int64_t x = std::atoll(argv[2]), y = std::atoll(argv[3]);
    const std::int64_t width = std::atoll(argv[4]), height = std::atoll(argv[5]);
    const double seconds = std::atof(argv[6]);
    auto grabber = tavrin::platform::XcbScreenGrabber::connect();
    if (!grabber) {
        std::fprintf(stderr, "%s\n", grabber.error().c_str());
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    for (int index = 0; std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds;
         ++index) {
        auto image = (*grabber)->grab(x, y, width, height);
        if (!image) return 1;
        QImage frame(int(image->width), int(image->height), QImage::Format_RGBA8888);
        for (int row = 0; row < frame.height(); ++row) {
            std::memcpy(frame.scanLine(row), image->pixels.data() + std::size_t(row) * std::size_t(image->width) * 4,
                        std::size_t(image->width) * 4);
        }
        char name[64];
        std::snprintf(name, sizeof name, "/frame-%03d.png", index);
        frame.convertToFormat(QImage::Format_RGB888).save(QString::fromStdString(folder + name));
        std::printf("%7.3f frame-%03d\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                    index);
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(tavrin::ScrollingScreenshotSession::frameIntervalMilliseconds));
    }
    return 0;
}
