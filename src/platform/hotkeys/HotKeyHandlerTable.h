#pragma once
// The handlers installed on one hot-key engine, dispatched as the engine
// contract asks: in installation order until one answers true. A handler
// may remove itself or another while a press is dispatched; a removed
// handler is not called again. Main thread only.

#include "platform/hotkeys/HotKeyEngine.h"

#include <cstdint>
#include <map>
#include <utility>

namespace tavrin::platform {

class HotKeyHandlerTable {
public:
    HotKeyEngine::HandlerId add(HotKeyEngine::Handler handler) {
        const HotKeyEngine::HandlerId id = next_++;
        handlers_.emplace(id, std::move(handler));
        return id;
    }
    void remove(HotKeyEngine::HandlerId id) { handlers_.erase(id); }
    bool empty() const { return handlers_.empty(); }

    // True when a handler answered the press as its own.
    bool dispatch(std::uint32_t identifier) {
        auto snapshot = handlers_;
        for (auto& [id, handler] : snapshot) {
            if (handlers_.contains(id) && handler(identifier)) return true;
        }
        return false;
    }

private:
    HotKeyEngine::HandlerId next_ = 1;
    std::map<HotKeyEngine::HandlerId, HotKeyEngine::Handler> handlers_;
};

}  // namespace tavrin::platform
