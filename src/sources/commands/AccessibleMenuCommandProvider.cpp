/*
 * Answers menu searches from a cached list of one process's commands and presses a menu item found
 * by its titles. matchingCommands filters the cache and leaves reading to scheduleRefresh, whose
 * task passes from the main loop to the accessibility executor and back, stores the list and then
 * calls the update callback. The tasks hold State weakly and carry a generation, so they end early
 * once the provider is gone or a newer request exists. execute does not use the cache: it looks
 * the path up again in the live menu bar and waits for the accessibility executor's answer.
 */
#include "sources/commands/AccessibleMenuCommandProvider.h"

#include "core/base/Uuid.h"
#include "core/text/SearchFolding.h"
#include "core/text/WhitespaceTrimming.h"

#include <future>
#include <set>

namespace tavrin {

namespace {

// Listed, never opened: their items are the program's history and
// bookmarks, which can be long and say nothing about its commands.
const std::set<std::string, std::less<>>& excludedTopLevelMenus() {
    static const std::set<std::string, std::less<>> titles = {"历史记录", "历史", "书签", "History", "Bookmarks"};
    return titles;
}

void collectCommands(platform::MenuElement& element, const std::vector<std::string>& path,
                     std::int32_t processIdentifier, std::vector<MenuCommand>& into) {
    // Checked on entry only, so the siblings of a menu already being read are all listed: entering
    // with 399 commands and 30 titled leaf items ends at 429.
    if (into.size() >= AccessibleMenuCommandProvider::walkLimit) return;
    for (auto& child : element.children()) {
        const auto title = child->title();
        if (!title || trimmingWhitespaceAndNewlines(*title).empty()) continue;
        std::vector<std::string> childPath = path;
        // The title goes in untrimmed because menuElementAt later compares it for exact equality.
        childPath.push_back(*title);
        const bool closed = path.empty() && excludedTopLevelMenus().contains(*title);
        if (!title->starts_with('-')) {
            into.push_back(MenuCommand::make(processIdentifier, childPath, child->isEnabled().value_or(true)));
        }
        if (!closed) collectCommands(*child, childPath, processIdentifier, into);
    }
}

// Follows the titles one level at a time; the first sibling with an equal title wins, and a
// missing title gives null. An empty path returns the element passed in.
std::unique_ptr<platform::MenuElement> menuElementAt(std::unique_ptr<platform::MenuElement> element,
                                                     const std::vector<std::string>& path) {
    for (const auto& title : path) {
        std::unique_ptr<platform::MenuElement> next;
        for (auto& child : element->children()) {
            if (child->title() == title) {
                next = std::move(child);
                break;
            }
        }
        if (!next) return nullptr;
        // Frees the parent, which is why next must own the child by now.
        element = std::move(next);
    }
    return element;
}

}  // namespace

struct AccessibleMenuCommandProvider::State {
    struct Cache {
        std::int32_t processIdentifier = 0;
        std::vector<MenuCommand> commands;
        Clock::TimePoint at;
    };
    std::optional<Cache> cache;
    Uuid refreshGeneration = Uuid::random();
    std::function<void()> onCommandsUpdated;
};

AccessibleMenuCommandProvider::AccessibleMenuCommandProvider(Options options)
    : options_(options), state_(std::make_shared<State>()) {}

AccessibleMenuCommandProvider::~AccessibleMenuCommandProvider() = default;

void AccessibleMenuCommandProvider::setSearchApplicationProvider(ApplicationProvider provider) {
    searchApplication_ = std::move(provider);
}

void AccessibleMenuCommandProvider::setActionTargetApplicationProvider(ApplicationProvider provider) {
    actionTarget_ = std::move(provider);
}

void AccessibleMenuCommandProvider::setOnCommandsUpdated(std::function<void()> callback) {
    state_->onCommandsUpdated = std::move(callback);
}

bool AccessibleMenuCommandProvider::accessibilityStatus() const { return options_.menus->isEnabled(); }

std::vector<MenuCommand> AccessibleMenuCommandProvider::menuCommands(platform::MenuElement& menuBar,
                                                                     std::int32_t processIdentifier) {
    std::vector<MenuCommand> commands;
    collectCommands(menuBar, {}, processIdentifier, commands);
    return commands;
}

std::vector<MenuCommand> AccessibleMenuCommandProvider::matchingCommands(std::string_view commandText) {
    const auto application = searchApplication_ ? searchApplication_() : std::nullopt;
    if (!application || *application == options_.currentProcessIdentifier) return {};
    if (!options_.front->isRunning(*application) || !accessibilityStatus()) return {};

    std::vector<MenuCommand> cached;
    if (state_->cache && state_->cache->processIdentifier == *application) {
        if (options_.clock->now() - state_->cache->at >= cacheAge) scheduleRefresh(*application);
        // Copied, because the loop below moves matches out of the list and the cache must stay
        // whole for the next query.
        cached = state_->cache->commands;
    } else {
        scheduleRefresh(*application);
    }

    const std::string query = searchFold(commandText);
    // Tested after scheduling, so an empty query still gets the cache filled for the one that
    // follows.
    if (query.empty()) return {};
    std::vector<MenuCommand> matches;
    for (auto& command : cached) {
        bool found = searchFold(command.title).find(query) != std::string::npos;
        if (!found) {
            std::string joined;
            for (const auto& title : command.path) joined += title;
            found = searchFold(joined).find(query) != std::string::npos;
        }
        if (found) matches.push_back(std::move(command));
    }
    return matches;
}

void AccessibleMenuCommandProvider::scheduleRefresh(std::int32_t processIdentifier) {
    const Uuid generation = Uuid::random();
    state_->refreshGeneration = generation;
    std::weak_ptr<State> weak = state_;
    platform::AccessibleMenus* menus = options_.menus;
    Executor* main = options_.mainExecutor;
    Clock* clock = options_.clock;
    // A later turn of the main loop: only the newest request walks.
    main->post([weak, generation, processIdentifier, menus, main, clock] {
        auto state = weak.lock();
        if (!state || state->refreshGeneration != generation) return;
        menus->executor().post([weak, generation, processIdentifier, menus, main, clock] {
            std::vector<MenuCommand> commands;
            // Without a menu bar the empty list is cached all the same, so the process is not read
            // again until cacheAge has passed.
            if (auto menuBar = menus->menuBar(processIdentifier)) commands = menuCommands(*menuBar, processIdentifier);
            main->post([weak, generation, processIdentifier, clock, commands = std::move(commands)]() mutable {
                auto state = weak.lock();
                // Checked again because a newer request may have come in during the walk; its
                // reading will replace this one.
                if (!state || state->refreshGeneration != generation) return;
                state->cache = State::Cache{processIdentifier, std::move(commands), clock->now()};
                // Comes after the store, since the callback may lead straight back to
                // matchingCommands, which must find the new list.
                if (state->onCommandsUpdated) state->onCommandsUpdated();
            });
        });
    });
}

bool AccessibleMenuCommandProvider::execute(std::int32_t processIdentifier, const std::vector<std::string>& menuPath) {
    platform::FrontApplication& front = *options_.front;
    const bool thisProgramInFront = front.frontmostProcessIdentifier() == options_.currentProcessIdentifier;
    const auto target = actionTarget_ ? actionTarget_() : std::nullopt;
    const bool targetUsable = target && *target == processIdentifier && front.isRunning(processIdentifier);
    if (!accessibilityStatus()) return false;
    if (front.frontmostProcessIdentifier() == processIdentifier) {
        if (thisProgramInFront && target) front.activate(*target);
    } else {
        // Another program is activated only while this one is in front and only if it is the
        // running action target; a command left over from a different program is refused.
        if (!thisProgramInFront || !targetUsable) return false;
        if (!front.activate(processIdentifier)) return false;
    }

    // Shared with the task, which can outlive this call when the time limit passes and still needs
    // a promise to set.
    auto pressed = std::make_shared<std::promise<bool>>();
    auto answer = pressed->get_future();
    platform::AccessibleMenus* menus = options_.menus;
    menus->executor().post([pressed, menus, processIdentifier, menuPath] {
        bool done = false;
        if (auto menuBar = menus->menuBar(processIdentifier)) {
            if (auto item = menuElementAt(std::move(menuBar), menuPath)) done = item->press();
        }
        pressed->set_value(done);
    });
    // A timeout reports false without cancelling the task, so the item may still be pressed
    // afterwards.
    if (answer.wait_for(executeTimeLimit) != std::future_status::ready) return false;
    return answer.get();
}

}  // namespace tavrin
