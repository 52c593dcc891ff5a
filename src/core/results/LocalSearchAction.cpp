/*
 * Hashes an action in two steps: hashValue mixes in the position of the held alternative, then
 * std::visit selects the appendPayload overload for its type.
 */
#include "core/results/LocalSearchAction.h"

#include "core/results/HashCombine.h"

namespace tavrin {
namespace {

void appendPayload(std::size_t& seed, const OpenURLAction& a) {
    hashAppend(seed, a.url);
}
void appendPayload(std::size_t& seed, const OpenPathAction& a) {
    hashAppend(seed, a.url);
}
// Adds nothing, but std::visit needs an overload for every alternative to compile.
void appendPayload(std::size_t&, const OpenSettingsAction&) {}
void appendPayload(std::size_t& seed, const MenuCommandAction& a) {
    hashAppend(seed, a.command);
}
void appendPayload(std::size_t& seed, const CopyTextAction& a) {
    hashAppend(seed, a.text);
}
void appendPayload(std::size_t& seed, const SnippetAction& a) {
    hashAppend(seed, a.snippetId);
}
void appendPayload(std::size_t&, const ShowCalculationHistoryAction&) {}

}  // namespace

std::size_t hashValue(const LocalSearchAction& action) {
    std::size_t seed = 0;
    // Tells apart alternatives with equal payloads, such as positions 0 and 1 holding the same
    // URL.
    hashCombine(seed, action.index());
    std::visit([&seed](const auto& alternative) { appendPayload(seed, alternative); }, action);
    return seed;
}

}  // namespace tavrin
