/*
 * Turns a command-mode entry into the row shown for it, and hashes the entry. makeSearchResultItem
 * copies the descriptive fields, prefixes the id, and has decoratedSubtitle add what the entry
 * needs and why it cannot run. The descriptor stays unchanged, so further rows can be made from it
 * with other scores.
 */
#include "core/results/ActionDescriptor.h"

#include "core/results/HashCombine.h"
#include "core/results/ResultIdPrefix.h"

namespace tavrin {
namespace {

// The subtitle decorations are " · "-joined segments, each localised on its
// own when shown.
constexpr std::string_view kSegmentSeparator = " · ";
constexpr std::string_view kNeedsAccessibility = "需要辅助功能权限";
constexpr std::string_view kGoesOnline = "执行后联网";
constexpr std::string_view kCannotRunNow = "当前不可执行";
constexpr std::string_view kReasonNetwork = "用户执行后联网";
constexpr std::string_view kReasonLocal = "本机动作";

std::string decoratedSubtitle(const ActionDescriptor& d) {
    std::string subtitle = d.subtitle;
    // The separator goes in front of each segment, so an empty subtitle gives text that starts
    // with " · ".
    auto append = [&subtitle](std::string_view segment) {
        subtitle.append(kSegmentSeparator);
        subtitle.append(segment);
    };
    if (d.requiresAccessibility) append(kNeedsAccessibility);
    if (d.requiresNetwork) append(kGoesOnline);
    // The reason is shown only for an entry that cannot run; the row still carries failureReason
    // either way. The cast gives both branches one type, and the view is copied into the subtitle
    // before `d` can go away.
    if (!d.isExecutable) append(d.failureReason ? std::string_view(*d.failureReason) : kCannotRunNow);
    return subtitle;
}

}  // namespace

SearchResultItem ActionDescriptor::makeSearchResultItem(std::int64_t score) const {
    // Designated initialisers have to follow the declaration order of SearchResultItem's members.
    return SearchResultItem{
        .id = std::string(ResultIdPrefix::action) + id,
        .title = title,
        .subtitle = decoratedSubtitle(*this),
        .kind = SearchResultKind::action,
        .reason = std::string(requiresNetwork ? kReasonNetwork : kReasonLocal),
        .url = std::nullopt,
        .score = score,
        .confidence = SearchMatchConfidence::direct,
        .contentModificationDate = std::nullopt,
        .lastUsedDate = std::nullopt,
        .isPinned = false,
        .action = action,
        .actionSystemImage = systemImage,
        .isActionExecutable = isExecutable,
        .actionFailureReason = failureReason,
    };
}

}  // namespace tavrin

std::size_t std::hash<tavrin::ActionDescriptor>::operator()(
    const tavrin::ActionDescriptor& d) const noexcept {
    using tavrin::hashAppend;
    std::size_t seed = 0;
    hashAppend(seed, d.id);
    hashAppend(seed, d.title);
    hashAppend(seed, d.subtitle);
    hashAppend(seed, d.keywords);
    hashAppend(seed, d.aliases);
    hashAppend(seed, d.systemImage);
    // Hashed by name, so renumbering the enum leaves the hash as it is.
    hashAppend(seed, tavrin::toString(d.kind));
    hashAppend(seed, d.requiresNetwork);
    hashAppend(seed, d.requiresAccessibility);
    hashAppend(seed, d.isExecutable);
    hashAppend(seed, d.failureReason);
    // hashValue already returns a finished hash, so it is combined directly instead of going
    // through hashAppend.
    tavrin::hashCombine(seed, tavrin::hashValue(d.action));
    return seed;
}
