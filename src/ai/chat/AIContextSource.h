#pragma once
// Where text handed to the AI conversation came from: a file (with its
// display name) or text selected in another application. `label` is the
// line the question names it with: "文件“<name>”" or "其他应用中选中的文字".
// Pure; any thread.

#include <string>

namespace tavrin {

struct AIContextSource {
    enum class Kind { file, selectedText };
    Kind kind = Kind::selectedText;
    std::string fileName;  // `file` only

    static AIContextSource file(std::string name) { return {Kind::file, std::move(name)}; }
    static AIContextSource selectedText() { return {Kind::selectedText, {}}; }
    bool isFile() const { return kind == Kind::file; }
    std::string label() const { return isFile() ? "文件“" + fileName + "”" : "其他应用中选中的文字"; }

    bool operator==(const AIContextSource&) const = default;
};

}  // namespace tavrin
