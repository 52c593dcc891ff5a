/*
 * Builds the confirmation sheet from the pending content and one flag. The target comes from the
 * pending record, so the sheet names what was recorded with the content, while the flag alone
 * decides whether quick actions appear. Provider kind chooses the destination text, symbol and
 * tone together.
 */
#include "panel/AIContextConfirmation.h"

#include "core/i18n/PlaceholderFormat.h"
#include "core/text/Graphemes.h"
#include "panel/AIConversationPresentation.h"

namespace tavrin {

namespace {

PanelText sourceLine(const PendingAIContext& pending) {
    if (!pending.source.isFile()) return PanelText::fixed("其他应用中选中的文字");
    // Composed as the model composes it, so the pattern "文件“%@”" translates
    // it and the name stays as stored.
    return PanelText::composite(pending.source.label());
}

PanelText sendScope(const PendingAIContext& pending) {
    // Counts graphemes, not bytes, of the text that will be sent. If 8000 remain of 12000, the
    // sentence gives 8000 as sent and the stored 12000 as the total.
    const std::string sent = numberText(graphemeCount(pending.text));
    if (pending.wasTruncated) {
        return PanelText::composite("将发送前 " + sent + " 个字符；原内容共 " + numberText(pending.originalCharacterCount) +
                                    " 个字符");
    }
    return PanelText::composite("将发送全部 " + sent + " 个字符");
}

}  // namespace

AIContextConfirmation aiContextConfirmation(const PendingAIContext& pending, bool hasUsableCredential) {
    AIContextConfirmation sheet;
    sheet.source = sourceLine(pending);
    sheet.sendScope = sendScope(pending);
    sheet.targetProfileName = pending.targetProfileName;
    sheet.targetProviderLabel = std::string(aiProviderLabel(pending.targetProvider));
    sheet.targetModel = pending.targetModel;
    // An empty notice stays nullopt, so a view can test for presence alone.
    if (!pending.confirmationNotice.empty()) sheet.notice = pending.confirmationNotice;
    if (pending.targetProvider == AIProviderKind::ollama) {
        sheet.destination = "确认后内容只发送到这台电脑上的 Ollama。";
        sheet.destinationSymbol = "desktopcomputer";
        sheet.destinationTone = TextTone::green;
    } else {
        sheet.destination = "确认后，上述内容会离开这台电脑，发送到当前显示的模型服务。";
        sheet.destinationSymbol = "network";
        sheet.destinationTone = TextTone::orange;
    }
    // Without a usable key the list stays empty.
    if (hasUsableCredential) {
        sheet.quickActions = {{"解释", "questionmark.bubble"}, {"改写", "pencil.line"}, {"总结", "text.alignleft"}};
    }
    return sheet;
}

}  // namespace tavrin
