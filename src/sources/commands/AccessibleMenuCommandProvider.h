#pragma once
// The menu commands of the program that was in front when the palette
// opened, read through the accessibility interface.
//
// Matching answers at once from a short-lived cache: the commands of one
// process, read at most once every 2 seconds. A query for another process,
// or one 2 seconds or more after the last reading, schedules a new reading
// and answers with what is cached meanwhile (nothing for a new process);
// when the reading is done the model is told through the update callback
// and asks again. Only the newest scheduled reading does the work.
//
// Reading walks the menu bar depth first in the program's order: an element
// without a title, or whose title is blank, is left out with everything
// below it; a title beginning with "-" is not listed but its children are;
// the top-level history and bookmark menus are listed but never opened; the
// walk stops descending once 400 commands are listed. The walk runs on the
// accessibility thread, never on the main thread, so a slow program never
// holds up typing; each call to the program is bounded by the
// accessibility engine's time limit.
//
// A query matches a command whose title, or else whose menu path written
// without separators, contains it, both folded the same way (case, width
// and accents); the empty query matches nothing.
//
// Main thread, except where said. Executing blocks the main thread until
// the item was pressed or `executeTimeLimit` passed.

#include "core/async/Clock.h"
#include "core/async/Executor.h"
#include "platform/workspace/AccessibleMenus.h"
#include "platform/workspace/FrontApplication.h"
#include "sources/commands/MenuCommandProvider.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrin {

class AccessibleMenuCommandProvider final : public MenuCommandProvider {
public:
    using ApplicationProvider = std::function<std::optional<std::int32_t>()>;

    static constexpr std::chrono::seconds cacheAge{2};
    static constexpr std::size_t walkLimit = 400;
    static constexpr std::chrono::seconds executeTimeLimit{3};

    struct Options {
        platform::AccessibleMenus* menus = nullptr;
        platform::FrontApplication* front = nullptr;
        Executor* mainExecutor = nullptr;
        Clock* clock = nullptr;
        std::int32_t currentProcessIdentifier = 0;
    };

    explicit AccessibleMenuCommandProvider(Options options);
    ~AccessibleMenuCommandProvider() override;

    // The program whose menus are searched, and the one a command may be
    // run in: the program that was in front when the palette opened.
    void setSearchApplicationProvider(ApplicationProvider provider);
    void setActionTargetApplicationProvider(ApplicationProvider provider);

    std::vector<MenuCommand> matchingCommands(std::string_view commandText) override;
    bool accessibilityStatus() const override;
    bool execute(std::int32_t processIdentifier, const std::vector<std::string>& menuPath) override;
    void setOnCommandsUpdated(std::function<void()> callback) override;

    // The walk itself, for the accessibility thread and the benchmark.
    static std::vector<MenuCommand> menuCommands(platform::MenuElement& menuBar, std::int32_t processIdentifier);

private:
    struct State;
    void scheduleRefresh(std::int32_t processIdentifier);

    Options options_;
    ApplicationProvider searchApplication_;
    ApplicationProvider actionTarget_;
    std::shared_ptr<State> state_;
};

}  // namespace tavrin
