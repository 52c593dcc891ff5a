#pragma once
// What the AI connection and AI understanding pages show beyond fixed
// texts. The connection page: which controls are
// enabled, the key field's placeholder, the key state line with its symbol
// and colour, the test button and its cancel button, the status line with
// its colour, and the description of what a test sends. Everything comes from the AI configuration
// store's published fields (`AIConnectionState`); the page never reads the
// stored key. Texts are the Chinese sources, localised when drawn (key
// state and status lines as composed sentences). Pure.

#include "ai/config/AIProviderKind.h"
#include "ai/config/ConnectionTestState.h"

#include <optional>
#include <string>

namespace tavrin::settings {

struct AIConnectionState {
    AIProviderKind provider = AIProviderKind::openAI;
    bool hasStoredKey = false;
    bool isCheckingStoredKey = false;
    std::optional<std::string> storedKeyStateError;
    ConnectionTestState connectionTestState;
    bool isConnectionTestBusy = false;
    bool isCredentialOperationBusy = false;
    bool canStartConnectionTest = false;
    bool isConnectionTestCurrent = false;
    std::optional<std::string> connectionTestStatusText;
};

struct AIConnectionView {
    bool isLocal = false;  // Ollama: no key field, a green notice instead
    bool profileControlsEnabled = true;  // picker, "新建", delete profile
    bool editingEnabled = true;          // name, provider, address, model, key
    std::string keyPlaceholder;
    std::string keyStateText;
    std::string keyStateSymbol;
    std::string keyStateTint;  // "green" or "secondary"
    bool showsDeleteKey = false;
    bool deleteKeyEnabled = false;
    bool saveEnabled = true;
    bool testEnabled = false;
    bool testing = false;  // the button shows progress and "正在测试"; "取消测试" is shown
    std::optional<std::string> statusText;
    std::string statusTint;  // "red", "green", "orange" or "secondary"
    std::string testDescription;

    bool operator==(const AIConnectionView&) const = default;
};

AIConnectionView aiConnectionView(const AIConnectionState& state);

// The AI understanding page's switch: on when the store's effective switch
// is; it can always be switched off, and switched on (after a
// confirmation) only for a current passed test with a usable credential.
// Below it, the bound target while on, nothing while a passed test is
// current, else the note that the test comes first.
struct AIUnderstandingView {
    enum class Line { bound, none, testFirst };
    bool on = false;
    bool toggleEnabled = false;
    Line line = Line::testFirst;

    bool operator==(const AIUnderstandingView&) const = default;
};

AIUnderstandingView aiUnderstandingView(bool isCloudSemanticEnabled, bool isConnectionTestCurrent,
                                        bool hasUsableCredential);

}  // namespace tavrin::settings
