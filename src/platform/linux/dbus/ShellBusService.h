#pragma once
// Lomantis on the session D-Bus: one running instance per session, and the
// requests other programs send it.
//
//   name       "com.kordel.tavrin"
//   object     "/com/kordel/tavrin"
//   interface  "com.kordel.tavrin.Shell"
//     Reopen()                          shows the palette (a second start);
//                                       answered at once, the palette shows
//                                       when the main thread gets to it
//     UseSelectionWithTavrinAI(s text)  hands selected text to the AI
//                                       conversation; a refusal is the D-Bus
//                                       error "com.kordel.tavrin.Error.NoSelectedText"
//                                       carrying the reason
//
// The first process serves the object and then claims the name without
// queueing; a later process finds the name taken (`Claim::alreadyRunning`)
// and forwards its start with `callReopen`.
//
// Each service has its own connection. Incoming calls are read on a private
// thread and handed to the handlers as jobs on the main executor; the reply
// to UseSelectionWithTavrinAI is sent when its handler returns. Public members are for the main thread;
// the blocking calls wait at most `kCallTimeoutMs`.

#include "core/async/Executor.h"

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin::platform {

class ShellBusService {
public:
    static constexpr const char* kBusName = "com.kordel.tavrin";
    static constexpr const char* kObjectPath = "/com/kordel/tavrin";
    static constexpr const char* kInterface = "com.kordel.tavrin.Shell";
    static constexpr const char* kNoSelectedTextError = "com.kordel.tavrin.Error.NoSelectedText";
    static constexpr int kCallTimeoutMs = 5000;

    enum class Claim { primary, alreadyRunning };

    struct Handlers {
        std::function<void()> reopen;
        // Answers the reason for a refusal, or nothing when accepted.
        std::function<std::optional<std::string>(std::string_view text)> useSelection;
    };

    // Connects to the session bus; the error is a readable sentence.
    static std::expected<std::unique_ptr<ShellBusService>, std::string> connect(std::string busName = kBusName);
    ~ShellBusService();
    ShellBusService(const ShellBusService&) = delete;
    ShellBusService& operator=(const ShellBusService&) = delete;

    // Exports the object (its calls run `handlers` on `mainExecutor`, which
    // must outlive the service), then claims the name. When another process
    // holds it, the object is withdrawn again.
    std::expected<Claim, std::string> serve(Executor& mainExecutor, Handlers handlers);

    // Calls on the running instance.
    std::expected<void, std::string> callReopen();
    std::expected<void, std::string> callUseSelection(std::string_view text);

    struct Impl;

private:
    explicit ShellBusService(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace tavrin::platform
