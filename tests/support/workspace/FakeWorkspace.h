#pragma once
// Fakes of the desktop: a workspace that records what it was asked to open
// (and fails when told to), a clipboard that keeps what was written (and
// refuses when told to), and a file chooser that holds its completion until
// the test answers.

#include "platform/workspace/FileChooser.h"
#include "platform/workspace/Pasteboard.h"
#include "platform/workspace/SaveFileChooser.h"
#include "platform/workspace/TextPrompt.h"
#include "platform/workspace/Workspace.h"

#include <optional>
#include <string>
#include <vector>

namespace tavrin::testing {

class FakeWorkspace : public platform::Workspace {
public:
    struct Request {
        std::string operation;  // "open", "reveal", "openWith", "launch"
        std::string target;     // URL text or application path
        std::string application;
        bool operator==(const Request&) const = default;
    };

    std::expected<void, platform::WorkspaceError> open(const Url& url) override { return answer({"open", url.text(), {}}); }
    std::expected<void, platform::WorkspaceError> reveal(const Url& url) override {
        return answer({"reveal", url.text(), {}});
    }
    std::expected<void, platform::WorkspaceError> openWithApplication(const Url& url,
                                                                      const std::string& application) override {
        return answer({"openWith", url.text(), application});
    }
    std::expected<void, platform::WorkspaceError> launchApplication(const std::string& application) override {
        return answer({"launch", application, {}});
    }

    std::vector<Request> requests;
    std::optional<platform::WorkspaceError> failure;

private:
    std::expected<void, platform::WorkspaceError> answer(Request request) {
        requests.push_back(std::move(request));
        if (failure) return std::unexpected(*failure);
        return {};
    }
};

class FakePasteboard : public platform::Pasteboard {
public:
    void clearContents() override {
        text.reset();
        concealed = false;
        fileURLs.clear();
        ++clearCount;
    }
    bool writeString(std::string_view written) override {
        if (refusesWrites) return false;
        text = std::string(written);
        return true;
    }
    bool writeConcealedString(std::string_view written) override {
        if (refusesWrites) return false;
        text = std::string(written);
        concealed = true;
        return true;
    }
    bool writeFileURLs(const std::vector<Url>& urls) override {
        if (refusesWrites) return false;
        fileURLs = urls;
        return true;
    }

    std::optional<std::string> text;
    bool concealed = false;  // the text carries the concealed and transient markers
    std::vector<Url> fileURLs;
    int clearCount = 0;
    bool refusesWrites = false;
};

class FakeFileChooser : public platform::FileChooser {
public:
    void chooseFile(const platform::FileChooserRequest& request, Completion completion) override {
        requests.push_back(request);
        pending = std::move(completion);
    }
    // Answers the open dialog as the user would.
    void answer(std::optional<std::filesystem::path> chosen) {
        auto completion = std::move(pending);
        pending = nullptr;
        if (completion) completion(std::move(chosen));
    }

    std::vector<platform::FileChooserRequest> requests;
    Completion pending;
};

class FakeSaveFileChooser : public platform::SaveFileChooser {
public:
    void chooseSaveFile(const platform::SaveFileRequest& request, Completion completion) override {
        requests.push_back(request);
        pending = std::move(completion);
    }
    void answer(std::optional<std::filesystem::path> chosen) {
        auto completion = std::move(pending);
        pending = nullptr;
        if (completion) completion(std::move(chosen));
    }

    std::vector<platform::SaveFileRequest> requests;
    Completion pending;
};

class FakeTextPrompt : public platform::TextPrompt {
public:
    void prompt(const platform::TextPromptRequest& request, Completion completion) override {
        requests.push_back(request);
        pending = std::move(completion);
    }
    void answer(std::optional<std::string> text) {
        auto completion = std::move(pending);
        pending = nullptr;
        if (completion) completion(std::move(text));
    }

    std::vector<platform::TextPromptRequest> requests;
    Completion pending;
};

}  // namespace tavrin::testing
