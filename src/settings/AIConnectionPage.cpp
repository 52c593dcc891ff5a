/*
 * Derives what the two AI settings pages show from the values passed in, keeping nothing between
 * calls, so equal input gives equal views.
 */
#include "settings/AIConnectionPage.h"

namespace tavrin::settings {

AIConnectionView aiConnectionView(const AIConnectionState& s) {
    AIConnectionView v;
    const bool busy = s.isCredentialOperationBusy || s.isConnectionTestBusy;
    v.isLocal = s.provider == AIProviderKind::ollama;
    v.profileControlsEnabled = !busy;
    // Waits only for credential operations: during a connection test the fields stay editable
    // while save, delete and the profile controls are off.
    v.editingEnabled = !s.isCredentialOperationBusy;
    v.keyPlaceholder = s.hasStoredKey ? "已保存；留空表示不更改" : "粘贴服务商给你的密钥";
    // The order sets the priority: a running check hides an earlier error, and an error hides the
    // stored or not stored text.
    if (s.isCheckingStoredKey) {
        v.keyStateText = "正在检查密钥环条目，不读取密钥内容…";
    } else if (s.storedKeyStateError) {
        v.keyStateText = *s.storedKeyStateError;
    } else if (s.hasStoredKey) {
        v.keyStateText = "当前配置的密钥已保存在系统密钥环";
    } else {
        v.keyStateText = "当前配置尚未保存密钥";
    }
    v.keyStateSymbol = s.hasStoredKey ? "checkmark.shield.fill" : "key";
    v.keyStateTint = s.hasStoredKey ? "green" : "secondary";
    v.showsDeleteKey = !v.isLocal && s.hasStoredKey;
    v.deleteKeyEnabled = v.showsDeleteKey && !busy;
    v.saveEnabled = !busy;
    v.testEnabled = s.canStartConnectionTest;
    v.testing = s.connectionTestState.isTesting();
    v.statusText = s.connectionTestStatusText;
    // A failure is red whether or not the test is still current; only a success depends on that,
    // turning from green to orange.
    if (std::holds_alternative<ConnectionTestState::Failure>(s.connectionTestState.value)) {
        v.statusTint = "red";
    } else if (s.connectionTestState.isSuccess()) {
        v.statusTint = s.isConnectionTestCurrent ? "green" : "orange";
    } else {
        v.statusTint = "secondary";
    }
    v.testDescription =
        v.isLocal ? "测试会向本机 Ollama 分别发送最小问答和结构化语义请求。岚衡不会自动加入搜索词、文件或剪贴板。"
                  : "测试会向当前服务分别发送最小问答和结构化语义请求，可能产生少量模型费用。不会发送本机搜索词、文件、路径、应用列表、剪贴板或历史。";
    return v;
}

AIUnderstandingView aiUnderstandingView(bool isCloudSemanticEnabled, bool isConnectionTestCurrent,
                                        bool hasUsableCredential) {
    if (isCloudSemanticEnabled) return {true, true, AIUnderstandingView::Line::bound};
    // With a current test but no usable credential the switch is off and disabled, and the line is
    // `none`, not `testFirst`.
    if (isConnectionTestCurrent) return {false, hasUsableCredential, AIUnderstandingView::Line::none};
    return {false, false, AIUnderstandingView::Line::testFirst};
}

}  // namespace tavrin::settings
