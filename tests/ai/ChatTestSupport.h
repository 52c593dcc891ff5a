#pragma once
// Running the chat client's tasks in a test: a manual "main" executor that
// is pumped while the network workers run for real.

#include "ai/chat/AIChatClient.h"
#include "core/async/ManualExecutor.h"
#include "core/async/Spawn.h"

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace tavrin::testing {

// Pumps `main` until `done` holds or 20 seconds pass; false on the latter.
inline bool pumpUntil(ManualExecutor& main, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (main.runUntilIdle() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (std::chrono::steady_clock::now() > deadline) return false;
    }
    main.runUntilIdle();
    return true;
}

struct StreamRun {
    std::vector<std::string> pieces;
    std::optional<std::expected<void, AIClientError>> outcome;
    TaskHandle handle;
};

// Starts one answer; `onPiece` may cancel it.
inline std::shared_ptr<StreamRun> startStream(ManualExecutor& main, AIChatClient& client,
                                              AIConfiguration configuration, std::string key,
                                              std::vector<AIChatMessage> messages = {
                                                  {Uuid::random(), AIMessageRole::user, "你好"}}) {
    auto run = std::make_shared<StreamRun>();
    run->handle = spawn(main, [run, &client, configuration, key, messages]() -> Task<> {
        AIChatClient::PieceHandler onPiece = [run](const std::string& piece) { run->pieces.push_back(piece); };
        run->outcome = co_await client.streamChat(messages, configuration, key, std::move(onPiece));
    });
    return run;
}

}  // namespace tavrin::testing
