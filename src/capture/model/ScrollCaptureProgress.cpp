/*
 * Turns each stitching outcome into the texts to show, and places the panel so that it stays off
 * the captured area. The notice and the rejection count persist between calls to apply, so
 * outcomes must arrive in frame order. The two layout functions work as a pair: the second runs
 * the first to see whether the panel would overlap, and trims the selection if so.
 */
#include "capture/model/ScrollCaptureProgress.h"

namespace tavrin {

ScrollCaptureProgress::Update ScrollCaptureProgress::apply(const ScrollStitchOutcome& outcome, std::int64_t width,
                                                           std::int64_t height) {
    Update update;
    // apply reads reachedLimit but never sets it; while it is true the outcome is ignored and the
    // limit notice stays.
    if (reachedLimit || std::holds_alternative<scroll_stitch::LimitReached>(outcome)) {
        update.status = limitStatus;
        if (!announcedLimit) {
            announcedLimit = true;
            notice = limitNotice;
            update.limitJustAnnounced = true;
        }
    } else if (const auto* rejected = std::get_if<scroll_stitch::Rejected>(&outcome)) {
        // Both sorts of rejection share this count: an outran frame followed by a plain one
        // already makes two, and shows the lost texts.
        ++consecutiveRejections;
        if (rejected->outran) {
            // Said at once: the frames already lost their overlap.
            update.status = outranStatus;
            if (consecutiveRejections >= 2) notice = outranNotice;
        } else if (consecutiveRejections < 2) {
            update.status = slowDownStatus;
        } else {
            update.status = lostStatus;
            notice = lostNotice;
        }
    } else {
        // Unchanged frames end the streak and clear the notice just as appended ones do.
        consecutiveRejections = 0;
        // The larger side is taken because a capture can also grow sideways; 14400 itself already
        // counts as near.
        update.status = std::max(width, height) < nearLimitSide ? workingStatus : nearLimitStatus;
        notice.reset();
    }
    update.notice = notice;
    return update;
}

CaptureRect scrollCaptureHUDFrame(const CaptureRect& selection, const CaptureRect& bounds, double width,
                                  double height, double margin) {
    const CaptureRect inner{bounds.x + margin, bounds.y + margin, bounds.width - 2 * margin,
                            bounds.height - 2 * margin};
    if (inner.width < width || inner.height < height) return {bounds.x, bounds.bottom() - height, width, height};
    // Clamping can push a candidate back over the selection, hence the overlap test below. With
    // bounds and selection both starting at y 0, height 60 and margin 12, "above" moves from -72
    // to 12.
    auto clamp = [&](double x, double y) {
        return CaptureRect{std::min(std::max(x, inner.x), inner.right() - width),
                           std::min(std::max(y, inner.y), inner.bottom() - height), width, height};
    };
    const CaptureRect candidates[] = {
        clamp(selection.midX() - width / 2, selection.y - margin - height),   // above
        clamp(selection.midX() - width / 2, selection.bottom() + margin),     // below
        clamp(selection.right() + margin, selection.midY() - height / 2),     // right
        clamp(selection.x - margin - width, selection.midY() - height / 2),   // left
    };
    for (const auto& frame : candidates) {
        if (!frame.intersects(selection)) return frame;
    }
    return {inner.right() - width, inner.y, width, height};
}

CaptureRect scrollCaptureRectBesideHUD(const CaptureRect& selection, const CaptureRect& bounds, double width,
                                       double height, double margin) {
    if (!scrollCaptureHUDFrame(selection, bounds, width, height, margin).intersects(selection)) return selection;
    // Room for the panel with a margin on both sides. For a full selection 1000 high, height 60
    // and margin 12 give a band of 84: either part keeps 916, and the tie goes to the lower one.
    const double band = height + 2 * margin;
    const double top = std::max(selection.y, bounds.y + band);
    const double bottom = std::min(selection.bottom(), bounds.bottom() - band);
    const CaptureRect belowPanel{selection.x, top, selection.width, selection.bottom() - top};
    const CaptureRect abovePanel{selection.x, selection.y, selection.width, bottom - selection.y};
    // Place the panel from the returned rectangle: when the upper part is kept, the original
    // selection could still send the panel to the top-right corner, over that part.
    const CaptureRect& kept = belowPanel.height >= abovePanel.height ? belowPanel : abovePanel;
    // A screen too small for both: the selection as it is.
    return kept.height > 2 ? kept : selection;
}

}  // namespace tavrin
