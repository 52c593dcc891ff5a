/*
 * Asks the keyring once for the cause behind a burst of failures. The first failure starts the
 * probe on the worker, those arriving meanwhile are held, and causeFound, back on the main
 * executor, settles the phase for good.
 */
#include "app/KeyringNotices.h"

namespace tavrin {

KeyringNotices::KeyringNotices(Executor& main, Executor& worker, std::function<Cause()> probe, Report report)
    : main_(main), worker_(worker), probe_(std::move(probe)), report_(std::move(report)),
      self_(std::make_shared<KeyringNotices*>(this)) {}

KeyringNotices::~KeyringNotices() = default;

void KeyringNotices::failed(std::string key, std::string text) {
    switch (phase_) {
        case Phase::known:
            // The cause was told; every later failure is the same one.
            if (cause_ == Cause::none) report_(key, text);
            return;
        case Phase::asking: held_.emplace_back(std::move(key), std::move(text)); return;
        case Phase::idle: break;
    }
    phase_ = Phase::asking;
    held_.emplace_back(std::move(key), std::move(text));
    // Locked only in the task on main, the thread this object lives on, so it cannot vanish
    // between lock and call; the worker uses just its copies.
    std::weak_ptr<KeyringNotices*> weak = self_;
    Executor* main = &main_;
    worker_.post([weak, main, probe = probe_] {
        const Cause cause = probe();
        main->post([weak, cause] {
            if (auto self = weak.lock()) (*self)->causeFound(cause);
        });
    });
}

void KeyringNotices::causeFound(Cause cause) {
    phase_ = Phase::known;
    cause_ = cause;
    switch (cause) {
        case Cause::absent: report_("keyring absent", kAbsentText); break;
        case Cause::unresponsive: report_("keyring unresponsive", kUnresponsiveText); break;
        case Cause::moduleUnavailable: report_("keyring module", kModuleText); break;
        case Cause::locked: report_("keyring locked", kLockedText); break;
        case Cause::none:
            // Two failures held while asking are both told, in arrival order; for another cause
            // the clear below drops them untold.
            for (const auto& [key, text] : held_) report_(key, text);
            break;
    }
    held_.clear();
}

}  // namespace tavrin
