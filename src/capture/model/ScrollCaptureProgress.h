#pragma once
// What a running scrolling capture tells the user after each frame: the
// status line of its panel, the notice over its highlight, and whether the
// length limit was just reached (a sound, once). Also where the panel goes.
// Texts are the Chinese keys, localised when shown. No Qt.

#include "capture/model/CaptureGeometry.h"
#include "capture/model/ScrollImageStitcher.h"

#include <optional>
#include <string>

namespace tavrin {

struct ScrollCaptureProgress {
    static constexpr const char* workingStatus = "高亮框里的内容会拼进去。滚动页面或滚动条，再点「完成」。";
    static constexpr const char* nearLimitStatus = "快到长度上限了。到顶后，再滚动的内容不会截取。";
    static constexpr const char* limitStatus = "已到长度上限，再滚动不会再截。";
    static constexpr const char* limitNotice = "黄框里是最后一段。再滚下去的内容不会截取。点「完成」复制已经截到的内容。";
    static constexpr const char* slowDownStatus = "放慢滚动，这一帧没有接上。";
    static constexpr const char* lostStatus = "后面没接上，再滚也不会补进这张图。";
    static constexpr const char* lostNotice = "从这里开始没有接上。黄框里新滚出来的内容不会再截取。点「完成」保存已经截到的内容。";
    // The scroll moved farther between two frames than they overlap: what
    // was joined stays, and the capture goes on from where it was once the
    // page is back there.
    static constexpr const char* outranStatus = "滚动太快，截图没跟上。图里只保留已经接上的部分；慢慢滚回去可以接着截。";
    static constexpr const char* outranNotice = "滚动太快，从这里开始没有接上。慢慢滚回这里可以接着截，点「完成」保存已经截到的内容。";
    // The stitched side from which the near-limit status shows.
    static constexpr std::int64_t nearLimitSide = 14400;

    struct Update {
        std::string status;
        std::optional<std::string> notice;  // the highlight's notice after this frame
        bool limitJustAnnounced = false;    // play the limit sound
    };

    bool reachedLimit = false;
    bool announcedLimit = false;
    int consecutiveRejections = 0;
    std::optional<std::string> notice;

    Update apply(const ScrollStitchOutcome& outcome, std::int64_t width, std::int64_t height);
};

// Where the capture's panel of `width` × `height` goes on a screen of
// `bounds`: above the selection, else below, right or left of it, each
// kept `margin` inside the screen, the first that does not overlap the
// selection; the top-right corner when none fits.
CaptureRect scrollCaptureHUDFrame(const CaptureRect& selection, const CaptureRect& bounds, double width,
                                  double height, double margin);

// The part of the selection that a scrolling capture reads, so that its
// panel (placed by `scrollCaptureHUDFrame`) never lies over it: the
// selection itself where the panel fits beside it; otherwise (a selection
// over nearly the whole screen) the selection without a band at its top or
// bottom, whichever keeps more of it, just tall enough for the panel.
CaptureRect scrollCaptureRectBesideHUD(const CaptureRect& selection, const CaptureRect& bounds, double width,
                                       double height, double margin);

}  // namespace tavrin
