#pragma once
// A folder chooser that keeps each request and answers when the test says.

#include "platform/workspace/FolderChooser.h"

#include <utility>

namespace tavrin::testing {

class FakeFolderChooser : public platform::FolderChooser {
public:
    void chooseFolders(const platform::FolderChooserRequest& request, Completion completion) override {
        requests.push_back(request);
        pending = std::move(completion);
    }
    // Answers the dialog as the user would: the chosen folders, or nothing
    // for Cancel.
    void answer(std::optional<std::vector<std::filesystem::path>> chosen) {
        auto completion = std::move(pending);
        pending = nullptr;
        if (completion) completion(std::move(chosen));
    }

    std::vector<platform::FolderChooserRequest> requests;
    Completion pending;
};

}  // namespace tavrin::testing
