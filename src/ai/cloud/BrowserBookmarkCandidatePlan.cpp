/*
 * Turns a typed bookmark request and the model's lookup text into a search plan: a term, an
 * optional source, an optional folder and a flag that is true for literal or exact terms. `make`
 * strips a polite lead-in, then splits off a source and after it a folder. If it finds either, the
 * term comes from the rest of the typed sentence; otherwise it comes from the literal target or
 * the lookup text. A sentence that seems to name a place the patterns could not split off gives no
 * plan, unless its term is literal or exact.
 */
#include "ai/cloud/BrowserBookmarkCandidatePlan.h"

#include "ai/cloud/BookmarkLookupText_p.h"
#include "ai/cloud/CloudBookmarkLookupProtocol.h"

#include <array>
#include <utility>

namespace tavrin {

namespace {

using bookmark_text::Text;
using bookmark_text::u16;
using bookmark_text::utf8;

// The two groups of the first match, each trimmed of spaces and tabs.
std::optional<std::pair<Text, Text>> matchTwoCaptures(std::string_view pattern, const Text& text) {
    const auto found = bookmark_text::allMatches(pattern, text);
    // A pattern with fewer than two groups counts as no match. A group that took no part becomes
    // empty text, which `make` later refuses.
    if (found.empty() || found.front().groups.size() < 2) return std::nullopt;
    const auto& groups = found.front().groups;
    return std::pair{bookmark_text::trimSpacesAndTabs(groups[0].value_or(Text())),
                     bookmark_text::trimSpacesAndTabs(groups[1].value_or(Text()))};
}

// A lead-in is dropped only when a known request word follows it: "请帮我找菜谱" becomes "找菜谱", but
// "请柬模板" stays whole because "请" belongs to the word there. At most one lead-in is removed per
// call.
Text stripLeadIn(const Text& text) {
    static constexpr std::array<std::u16string_view, 4> leadIns{u"请帮我", u"麻烦你", u"帮我", u"请"};
    static constexpr std::array<std::u16string_view, 10> followers{u"在", u"从", u"我放", u"我存", u"查找",
                                                                   u"寻找", u"找", u"打开", u"文件夹", u"「"};
    for (auto leadIn : leadIns) {
        const Text lead(leadIn.data(), static_cast<int32_t>(leadIn.size()));
        if (!text.startsWith(lead)) continue;
        const Text rest = bookmark_text::trimSpacesAndTabs(text.tempSubString(lead.length()));
        for (auto follower : followers) {
            if (rest.startsWith(Text(follower.data(), static_cast<int32_t>(follower.size())))) return rest;
        }
    }
    return text;
}

// Group 1 is the folder name and group 2 the target. The first matching pattern wins, and `make`
// treats them by position: the first two take names in 「」, the others take bare names that need
// further checks. Reordering or inserting patterns therefore means adjusting the numbers in
// `make`. For example, the fourth splits "查找菜谱文件夹里的红烧肉" into "菜谱" and "红烧肉".
constexpr std::array<std::string_view, 7> folderPatterns{
    R"(^(?:在)?文件夹「([^「」]{1,64})」(?:里|中|内)(?:查找|寻找|找|打开|的)\s*(.+)$)",
    R"(^(?:在|(?:请)?(?:查找|找|打开)(?:书签|收藏)(?:里|中|内)的?)?「([^「」]{1,64})」文件夹(?:里|中|内)(?:查找|寻找|找|打开|的)\s*(.+)$)",
    "^(?:(?:请|帮我)?(?:查找|找|打开))?我(?:以前|之前|曾经|上次)?(?:放在|存进|存到|存入|放进|放到)([^，。！？《》「」]{1,64}?)(?:里|中|内)?的(.+)$",
    R"(^(?:查找|找|打开|在)([^，。！？《》「」]{1,64}?)\s*文件夹(?:里|中|内)(?:查找|找|打开|的)(.+)$)",
    "^(?:查找|找|打开|在)?([^，。！？《》「」]{1,64}?资料)(?:里|中|内)的(.+)$",
    R"(^([^\s，。！？《》「」]{1,64})\s+文件夹(?:里|中|内)(?:查找|找|打开|的)(.+)$)",
    "^(?:查找|寻找|找|打开)([^，。！？《》「」]{1,64}?)里(.+?)的(?:书签|收藏)$",
};

std::optional<std::string> exactTerm(const Text& text) {
    for (auto [open, close] : {std::pair{u"《", u"》"}, std::pair{u"「", u"」"}, std::pair{u"“", u"”"}}) {
        const Text opening(open);
        const Text closing(close);
        // Three characters are the two marks and at least one between them. The same marks must
        // not occur inside, so "《A》和《B》" is not taken as one title.
        if (text.startsWith(opening) && text.endsWith(closing) && text.countChar32() >= 3) {
            const Text inner = text.tempSubString(opening.length(), text.length() - opening.length() - closing.length());
            if (inner.indexOf(opening) < 0 && inner.indexOf(closing) < 0) return utf8(inner);
        }
    }
    // An identifier needs a digit or an underscore to be exact: "utf8" and "foo_bar" qualify, a
    // plain word such as "recipes" does not.
    if (bookmark_text::matches("^[A-Za-z_][A-Za-z0-9_]*$", text) && bookmark_text::matches("[_0-9]", text)) {
        return utf8(text);
    }
    // Dotted names, whose last part must be 2 to 63 letters: "notes.txt" passes, "1.5" does not.
    if (bookmark_text::matches(R"(^(?:[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?\.)+[A-Za-z]{2,63}$)", text)) {
        return utf8(text);
    }
    return std::nullopt;
}

bool mentionsContainer(const Text& given) {
    Text text = given;
    const auto phrases = bookmark_text::allMatches("(?:书签|收藏夹|收藏|(?:我)?保存的网页)(?:里|中|内)(?:的)?", text);
    // A phrase such as "书签里" with only request words before it names no particular place and is
    // cut out: "在我的书签里找菜谱" becomes "在我的找菜谱". Left in, it would match the "在…里" pattern below. In
    // "工作书签里找周报" the word "工作" stands before it, so a container is reported. Going from right to
    // left keeps the earlier offsets valid.
    for (auto phrase = phrases.rbegin(); phrase != phrases.rend(); ++phrase) {
        const Text before = text.tempSubString(0, phrase->start);
        if (!bookmark_text::matches(
                R"(^(?:(?:请帮我|麻烦你|帮我|请|在|从|查找|寻找|找|打开|我|的|已导入|已保存|保存|上次|以前|之前)\s*)*$)", before)) {
            return true;
        }
        text.remove(phrase->start, phrase->end - phrase->start);
    }
    static constexpr std::array<std::string_view, 7> containerPatterns{
        "文件夹|目录|分组|来源|浏览器|资料(?:里|中|内)|放在|放进|放到|存进|存到|存入",
        R"(书签栏|收藏栏|书签工具栏|其他书签|移动书签|\b(?:bookmark\s+bar|other\s+bookmarks)\b)",
        R"(\b(?:folders?|directories|sources?|browsers?|profiles?)\b)",
        R"(\b(?:bookmarks?|saved\s+(?:pages?|links?))\s+(?:in|from)\b)",
        R"(\b(?:in|from)\b.{1,48}\b(?:bookmarks?|saved\s+(?:pages?|links?))\b)",
        "^(?:在|从)[^，。！？《》「」]{1,32}?(?:里|中|内)(?:的|查找|寻找|找|打开)?",
        "^(?:查找|寻找|找|打开)[^，。！？《》「」]{1,32}?(?:里|中|内)(?:查找|寻找|找|打开)",
    };
    for (auto pattern : containerPatterns) {
        if (bookmark_text::matches(pattern, text, bookmark_text::Case::insensitive)) return true;
    }
    return false;
}

}  // namespace

namespace bookmark_plan {

std::string stripBookmarkRequestLeadIn(std::string_view text) { return utf8(stripLeadIn(u16(text))); }

std::optional<std::string> bookmarkExactTerm(std::string_view text) { return exactTerm(u16(text)); }

bool mentionsBookmarkContainer(std::string_view text) { return mentionsContainer(u16(text)); }

}  // namespace bookmark_plan

std::optional<BrowserBookmarkCandidatePlan> BrowserBookmarkCandidatePlan::make(std::string_view sourceText,
                                                                               std::string_view lookupText) {
    const Text typed = u16(sourceText);
    const Text t = stripLeadIn(bookmark_text::trimWhiteAndNewlines(typed));

    std::optional<Text> sourceName;
    Text rest = t;
    // With "在来源「甲」的书签里找文件夹「菜谱」里的红烧肉", the source becomes "甲" and the remainder "文件夹「菜谱」里的红烧肉",
    // from which the loop below takes folder "菜谱" and target "红烧肉".
    if (auto source = matchTwoCaptures(
            R"(^(?:在|从)(?:已导入的)?来源「([^「」]{1,64})」的(?:书签|收藏)(?:中|里|内)(?:查找|寻找|找|打开)\s*(.+)$)", t)) {
        sourceName = source->first;
        rest = stripLeadIn(source->second);
    }

    std::optional<Text> folderName;
    for (std::size_t index = 0; index < folderPatterns.size(); ++index) {
        auto folder = matchTwoCaptures(folderPatterns[index], rest);
        if (!folder) continue;
        Text name = folder->first;
        rest = folder->second;
        const std::size_t pattern = index + 1;
        // The third pattern can capture the word "文件夹" with the name, as in "我放在菜谱文件夹里的红烧肉". Its
        // three UTF-16 units are cut off here, since the next check would otherwise refuse the
        // name.
        if (pattern == 3 && name.endsWith(Text(u"文件夹"))) name.truncate(name.length() - 3);
        // A bare name holding a request word, a container word or a conjunction gives no plan at
        // all, and later patterns are not tried. Names in 「」 skip this, so 「工作和生活」 is accepted as
        // a folder despite its "和".
        if (pattern >= 3 &&
            bookmark_text::matches("请|麻烦|帮我|查找|寻找|打开|在|从|来源|书签|收藏|文件夹|目录|分组|或|以及|和", name)) {
            return std::nullopt;
        }
        folderName = bookmark_text::trimSpacesAndTabs(name);
        break;
    }

    if (!sourceName && !folderName) {
        if (auto literal = CloudBookmarkLookupProtocol::literalTarget(lookupText, sourceText)) {
            return BrowserBookmarkCandidatePlan{std::move(*literal), std::nullopt, std::nullopt, true};
        }
        if (lookupText.empty()) return std::nullopt;
        if (auto term = exactTerm(u16(lookupText))) {
            return BrowserBookmarkCandidatePlan{std::move(*term), std::nullopt, std::nullopt, true};
        }
        // Checks the typed sentence and not `lookupText`, so that a place named by the user is
        // noticed even if the lookup text leaves it out.
        if (mentionsContainer(typed)) return std::nullopt;
        return BrowserBookmarkCandidatePlan{std::string(lookupText), std::nullopt, std::nullopt, false};
    }

    // The captures were trimmed, so a name or target made only of spaces is empty by now and is
    // refused.
    if (rest.isEmpty() || (sourceName && sourceName->isEmpty()) || (folderName && folderName->isEmpty())) {
        return std::nullopt;
    }
    const auto optionalUTF8 = [](const std::optional<Text>& text) -> std::optional<std::string> {
        if (!text) return std::nullopt;
        return utf8(*text);
    };
    if (auto term = exactTerm(rest)) {
        return BrowserBookmarkCandidatePlan{std::move(*term), optionalUTF8(sourceName), optionalUTF8(folderName), true};
    }
    // A target that still mentions a container, such as "甜品分组", would need a second place the plan
    // cannot hold.
    if (mentionsContainer(rest)) return std::nullopt;
    return BrowserBookmarkCandidatePlan{utf8(rest), optionalUTF8(sourceName), optionalUTF8(folderName), false};
}

}  // namespace tavrin
