#pragma once
// A command-mode (">") entry: a title with keywords and aliases to match,
// what it needs to run, whether it can run now, and the action it runs.
// Identity is `id` (see ActionDescriptorId); equality and std::hash cover all
// twelve fields in declaration order. Pure value; any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/results/ActionKind.h"
#include "core/results/LocalSearchAction.h"
#include "core/results/SearchResultItem.h"

namespace tavrin {

struct ActionDescriptor {
    std::string id;
    std::string title;
    std::string subtitle;               // before decorations
    std::vector<std::string> keywords;  // for a menu command, its menu path
    std::vector<std::string> aliases;   // for a snippet, its aliases
    std::string systemImage;            // symbol name shown with the entry
    ActionKind kind = ActionKind::system;
    bool requiresNetwork = false;
    bool requiresAccessibility = false;
    bool isExecutable = true;
    std::optional<std::string> failureReason;  // why it cannot run now
    LocalSearchAction action;

    bool operator==(const ActionDescriptor&) const = default;

    // The row command mode shows: id "action:" + id, kind `action`, no URL,
    // never pinned, direct. The subtitle gains, in this order and each only
    // when it applies, " · 需要辅助功能权限", " · 执行后联网" and, when the
    // entry cannot run, " · " + the failure reason (or "当前不可执行").
    // The reason is "用户执行后联网" for network entries, else "本机动作".
    SearchResultItem makeSearchResultItem(std::int64_t score) const;
};

}  // namespace tavrin

template <>
struct std::hash<tavrin::ActionDescriptor> {
    std::size_t operator()(const tavrin::ActionDescriptor& descriptor) const noexcept;
};
