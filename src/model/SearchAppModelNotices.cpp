/*
 * Shows a timed notice and announces it: each new notice cancels the wait of the one before, so an
 * older timer cannot clear newer text.
 */
#include "model/SearchAppModel.h"

#include "core/async/Spawn.h"
#include "model/TextPredicates_p.h"

namespace tavrin {

void SearchAppModel::showNotice(std::string_view text) {
    state_.notice.set(std::string(text));
    postAccessibilityAnnouncement(text);
    state_.noticeTask.get().cancel();
    auto weak = weakSelf();
    Clock* clock = &environment_.clock;
    auto task = spawn(environment_.mainExecutor, [weak, clock](CancellationToken token) -> Task<> {
        co_await clock->sleep(noticeDuration, token);
        if (token.isCancelled()) co_return;
        // Locked only after the wait, so a pending notice does not keep the model alive.
        auto self = weak.lock();
        if (!self) co_return;
        self->state_.notice.set(std::nullopt);
    });
    state_.noticeTask.set(task);
}

void SearchAppModel::postAccessibilityAnnouncement(std::string_view text) {
    const std::string announcement = model_detail::trimmed(text);
    // Blank text is still stored as the notice, but not announced.
    if (announcement.empty()) return;
    environment_.announcer.announce(announcement);
}

}  // namespace tavrin
