#pragma once
// Desktop notifications that are only recorded, for tests of who tells the
// user what; `available` false answers every call as if no service ran.
// The answer is given at once, on the calling thread.

#include "platform/workspace/DesktopNotifications.h"

#include <string>
#include <utility>
#include <vector>

namespace tavrin::testing {

class RecordingNotifications final : public platform::DesktopNotifications {
public:
    void notify(std::string_view summary, std::string_view body, Sent done) override {
        if (!available) return done(std::unexpected("no notification service"));
        sent.emplace_back(summary, body);
        done({});
    }

    bool available = true;
    std::vector<std::pair<std::string, std::string>> sent;  // summary, body
};

}  // namespace tavrin::testing
