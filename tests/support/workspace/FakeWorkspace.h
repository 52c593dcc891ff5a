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

// A modal dialog that records each request and keeps its completion until
// the test answers as the user would (nothing: cancelled).
template <class Interface, class Request, class Answer>
class RecordingDialog : public Interface {
public:
    using Completion = typename Interface::Completion;

    void answer(std::optional<Answer> chosen) {
        auto completion = std::move(pending);
        pending = nullptr;
        if (completion) completion(std::move(chosen));
    }

    std::vector<Request> requests;
    Completion pending;

protected:
    void record(const Request& request, Completion completion) {
        requests.push_back(request);
        pending = std::move(completion);
    }
};

class FakeFileChooser
    : public RecordingDialog<platform::FileChooser, platform::FileChooserRequest, std::filesystem::path> {
public:
    void chooseFile(const platform::FileChooserRequest& request, Completion completion) override {
        record(request, std::move(completion));
    }
};

class FakeSaveFileChooser
    : public RecordingDialog<platform::SaveFileChooser, platform::SaveFileRequest, std::filesystem::path> {
public:
    void chooseSaveFile(const platform::SaveFileRequest& request, Completion completion) override {
        record(request, std::move(completion));
    }
};

class FakeTextPrompt : public RecordingDialog<platform::TextPrompt, platform::TextPromptRequest, std::string> {
public:
    void prompt(const platform::TextPromptRequest& request, Completion completion) override {
        record(request, std::move(completion));
    }
};

}  // namespace tavrin::testing
