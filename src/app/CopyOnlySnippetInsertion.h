#pragma once
// Snippet insertion where programs may not post key strokes (a Wayland
// session): the model copies the snippet and shows this sentence, so the
// user pastes it. Main thread.

#include "sources/commands/SnippetInsertionCoordinator.h"

namespace tavrin {

class CopyOnlySnippetInsertion final : public SnippetInsertionCoordinator {
public:
    static constexpr const char* kNotice = "当前桌面不允许程序发送按键，片段已复制，请按 Ctrl+V 粘贴。";

    Task<std::optional<std::string>> insert(std::string) override { co_return std::string(kNotice); }
};

}  // namespace tavrin
