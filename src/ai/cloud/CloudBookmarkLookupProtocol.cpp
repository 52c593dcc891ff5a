/*
 * Decides whether a model's reply to a bookmark request may be used, by checking it against the
 * user's own text. `validateReply` drives the rest: source checks, a strict parse of a flat JSON
 * object, version and decision, and for a lookup the wording, protection and grounding tests.
 * Grounded means that the lookup text occurs verbatim in the source with nothing but filler around
 * it, and the word tables below define filler. The tables are turned into `Text` lists on first
 * use and not changed afterwards, so they are the only shared state.
 */
#include "ai/cloud/CloudBookmarkLookupProtocol.h"

#include "ai/cloud/BookmarkLookupText_p.h"
#include "core/text/Graphemes.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

namespace tavrin {

std::string_view toString(CloudBookmarkLookupReason reason) {
    switch (reason) {
    case CloudBookmarkLookupReason::insufficientContext: return "insufficientContext";
    case CloudBookmarkLookupReason::protectedRequest: return "protectedRequest";
    case CloudBookmarkLookupReason::otherIntent: return "otherIntent";
    }
    // Reached only by a value outside the enumerators.
    return "otherIntent";
}

namespace CloudBookmarkLookupProtocol {

namespace {

using bookmark_text::fold;
using bookmark_text::matches;
using bookmark_text::Text;
using bookmark_text::trimWhite;
using bookmark_text::u16;
using bookmark_text::utf8;

// The order here does not matter, since `requestPrefixes` sorts by length. Trailing spaces do:
// "find " must not match the start of "finder". The array size must equal the number of entries,
// because a surplus slot would be an empty entry, and `fillerOnly` would match that again and
// again without getting shorter.
constexpr std::array<std::string_view, 59> requestPrefixesAsListed{
    "帮我查找", "帮我找到", "帮我找", "请帮我", "能不能", "麻烦你", "我想要", "我想", "我要", "书签里面",
    "收藏夹里面", "收藏夹里的", "收藏夹中", "收藏夹里", "收藏里面", "收藏中的", "收藏里的", "收藏中", "收藏里",
    "收藏的", "书签中的", "书签里的", "书签中", "书签里", "已收藏的", "我收藏的", "我的", "查找", "找到", "打开",
    "寻找", "找", "请", "帮忙", "麻烦", "我", "以前保存过的", "之前保存过的", "保存过的", "以前保存过一个",
    "之前保存过一个", "以前保存过", "之前保存过", "保存的", "存过的", "存下的", "存的", "以前收过一个",
    "之前收过一个", "please find ", "please open ", "find ", "open ", "my bookmarks ", "bookmarks ",
    "saved links ", "书签：", "书签:", "书签 "};

// Used from both sides: `fillerOnly` peels these from the front of the text after the target,
// `protectionProbeText` from the end of the whole request. Tried in the order given here.
constexpr std::array<std::string_view, 16> fillerSuffixes{
    "这个书签", "的书签", "的收藏", "这个收藏", "帮我找出来", "帮我找一下", "找一下", "一下",
    "谢谢",     "吧",     "，",     ",",        "。",         "！",         "!",    "."};

constexpr std::array<std::string_view, 9> savedVerbs{"存", "存过", "存下", "收藏", "收藏过", "保存", "保存过", "收下", "收过"};

constexpr std::array<std::string_view, 25> genericFillers{
    "保存的", "存过的", "那个", "这个", "那一个", "保存过", "保存", "一个", "某个", "存下的", "收过的", "书签", "收藏夹",
    "收藏",   "网站",   "网页", "页面", "链接",   "站点",   "的",   "that one", "this one", "the bookmark",
    "the website", "the page"};

// Compared with whole pieces between white space, in contrast to the filler tables, whose entries
// are cut off as prefixes.
const std::set<std::string>& genericWords() {
    static const std::set<std::string> words{
        "find", "open", "please", "the", "that", "this", "one", "a", "an", "i", "we", "my", "our", "saved",
        "bookmarked", "link", "links", "page", "pages", "website", "websites", "bookmark", "bookmarks", "before",
        "previously", "already", "once"};
    return words;
}

// Covers negations and also demands about price: "只要免费的图标网站" matches, while "免费图标网站" does not, as
// a bare 免费 is ordinary search text. A match sets the outcome's exclusion flag and keeps
// `protectionProbeText` from masking an unquoted topic.
constexpr std::string_view exclusionPattern =
    R"(不要|不是|不含|不包括|不包含|排除|除了|而不是|不收费|不付费|无需付费|非付费|(?:只要|只找|必须|仅限|要求|保证|确保).{0,16}免费|(?:但|而且)(?:得|要|必须)?免费|\b(?:not|except|excluding|without)\b|\b(?:only|exclusively|must be|ensure|guarantee)\b.{0,20}\bfree\b)";

// Longest first; entries of equal length keep their order.
std::vector<Text> sortedByLength(std::vector<Text> list) {
    // Counts code points, not UTF-16 units. Longest first matters because entries share
    // beginnings: if "收藏夹里" were cut before "收藏夹里面" is tried, a stray "面" would remain and look
    // like a search word.
    std::stable_sort(list.begin(), list.end(),
                     [](const Text& a, const Text& b) { return a.countChar32() > b.countChar32(); });
    return list;
}

const std::vector<Text>& requestPrefixes() {
    static const std::vector<Text> sorted = [] {
        std::vector<Text> list;
        for (auto entry : requestPrefixesAsListed) list.push_back(u16(entry));
        return sortedByLength(std::move(list));
    }();
    return sorted;
}

const std::vector<Text>& fillerSuffixList() {
    static const std::vector<Text> list = [] {
        std::vector<Text> out;
        for (auto entry : fillerSuffixes) out.push_back(u16(entry));
        return out;
    }();
    return list;
}

// Two forms for each verb, so the base "以前" with "存" gives "以前存的" and "以前存"; nine verbs make 18
// entries per base.
std::vector<Text> savedPhraseVariants(std::string_view base) {
    std::vector<Text> out;
    for (auto verb : savedVerbs) {
        out.push_back(u16(std::string(base) + std::string(verb) + "的"));
        out.push_back(u16(std::string(base) + std::string(verb)));
    }
    return out;
}

bool endsWithWhite(const Text& text) {
    if (text.isEmpty()) return false;
    // Steps back by one code point, so a surrogate pair at the end is read as one character.
    return bookmark_text::isWhite(text.char32At(text.moveIndex32(text.length(), -1)));
}

// Removes list entries from the start while one is a prefix, trimming
// white space after each.
Text strippingPrefixes(Text text, const std::vector<Text>& list) {
    // Starts again at the longest entry after each removal, so "帮我找收藏夹里的菜谱" loses "帮我找", then
    // "收藏夹里的", and leaves "菜谱". It ends because a removed entry is never empty.
    for (bool removed = true; removed;) {
        removed = false;
        for (const auto& entry : list) {
            if (!entry.isEmpty() && text.startsWith(entry)) {
                text = trimWhite(text.tempSubString(entry.length()));
                removed = true;
                break;
            }
        }
    }
    return text;
}

// Peels list entries from the front until nothing is left (true) or none fits (false). Empty text
// is filler. The suffix list is peeled from the front as well: "的书签，谢谢" goes by way of "，谢谢" and
// "谢谢" to empty.
bool fillerOnly(const Text& given, bool usesRequestPrefixes) {
    Text s = trimWhite(fold(given));
    const std::vector<Text>& list = usesRequestPrefixes ? requestPrefixes() : fillerSuffixList();
    if (s.isEmpty()) return true;
    const bool givenEndsWithWhite = endsWithWhite(given);
    for (;;) {
        // Trimming turned "find " into "find", which no longer starts with the entry "find ". This
        // puts that case right, but only if the given text really ended in white space; the "find"
        // of "findmap" stays non-filler.
        if (usesRequestPrefixes && givenEndsWithWhite) {
            for (const auto& entry : list) {
                if (endsWithWhite(entry) && trimWhite(entry) == s) return true;
            }
        }
        const Text* prefix = nullptr;
        for (const auto& entry : list) {
            if (s.startsWith(entry)) {
                prefix = &entry;
                break;
            }
        }
        if (!prefix) return false;
        s = trimWhite(s.tempSubString(prefix->length()));
        if (s.isEmpty()) return true;
    }
}

// Whether `before` is filler with the request prefixes and `after` filler
// with the endings.
bool surroundedByFiller(const Text& before, const Text& after) {
    return fillerOnly(before, true) && fillerOnly(after, false);
}

}  // namespace

bool containsUnsafeScalars(std::string_view text) { return bookmark_text::containsUnsafeScalars(u16(text)); }

bool isFillerOnly(std::string_view text, bool usesRequestPrefixes) { return fillerOnly(u16(text), usesRequestPrefixes); }

std::string maskingQuotedNames(std::string_view text) {
    Text masked = u16(text);
    // Hides quoted titles so that words inside them do not count as the user's own wording: 书签 in
    // "《书签的故事》" is no request for bookmarks. Empty quotes and names over 1000 characters stay as
    // they are.
    for (std::string_view pattern : {"《[^《》]{1,1000}》", "「[^「」]{1,1000}」", "“[^“”]{1,1000}”", "\"[^\"]{1,1000}\""}) {
        masked = bookmark_text::replacingAll(pattern, masked, u"引用名称");
    }
    return utf8(masked);
}

bool hasBookmarkWording(std::string_view text) {
    const Text m = fold(u16(maskingQuotedNames(text)));
    if (matches(R"(书签|收藏(?:夹|的|里|中)|我(?:以前|之前)?收藏|\bbookmarks?\b|\bsaved\s+(?:links?|pages?)\b)", m)) return true;
    // These two refusals must come before the broader patterns below. "以前保存的文档网站" speaks of a
    // saved document and stops here, whereas the next step would accept it for 以前, 保存, 的 and a
    // later 网站. "文件(?!夹)" keeps folders out of the refusal.
    if (matches("(?:我(?:以前|之前|曾经|上次)?|以前|之前|曾经|上次)(?:保存|存|收)(?:过|下|了|的)(?:的)?(?:一[个份篇张])?"
                "(?:文档|文件(?!夹)|表格|报告|笔记)",
                m)) {
        return false;
    }
    if (matches(R"(\b(?:i|we)\s+(?:(?:previously|already|once)\s+)?saved\s+(?:(?:a|an|the)\s+)?(?:document|file|spreadsheet|report|note)\b)",
                m)) {
        return false;
    }
    // Without an explicit bookmark word, a phrase about saving must come together with a word for
    // a page, site or link, at most 80 characters apart where a gap is allowed.
    return matches("(?:我(?:以前|之前|曾经|上次)?|以前|之前|曾经|上次)(?:保存|存|收|收藏)(?:过|下|了|的).{0,80}"
                   "(?:网页|网站|页面|链接|站点)",
                   m) ||
           matches("我(?:以前|之前|曾经|上次)?(?:放在|存进|存到|存入|放进|放到).{1,24}(?:资料|文件夹|分组|目录)(?:里|中|内)?"
                   "的.{0,80}(?:网页|网站|页面|链接|站点)",
                   m) ||
           matches(R"(\b(?:links?|pages?|websites?)\s+(?:(?:that|which)\s+)?(?:i|we)\s+(?:(?:previously|already|once)\s+)?(?:saved|bookmarked)\b)",
                   m) ||
           matches(R"(\b(?:i|we)\s+(?:(?:previously|already|once)\s+)?(?:saved|bookmarked)\b.{0,80}\b(?:links?|pages?|websites?)\b)",
                   m);
}

// Returns the folded request with a how-to topic replaced by a neutral word, so that looking for a
// guide about passwords is not taken for a request for passwords. Quoted titles are replaced
// first; an unquoted topic only if it is all that the request asks for.
std::string protectionProbeText(std::string_view text) {
    Text t = fold(u16(text));
    for (std::string_view pattern : {"《[^《》]{1,120}(?:教程|指南|技巧|手册|入门|攻略|方法)》",
                                     "「[^「」]{1,120}(?:教程|指南|技巧|手册|入门|攻略|方法)」",
                                     "“[^“”]{1,120}(?:教程|指南|技巧|手册|入门|攻略|方法)”"}) {
        t = bookmark_text::replacingAll(pattern, t, u"参考主题");
    }
    Text s = trimWhite(t);
    // Removes polite endings so that the topic pattern below can meet the end of the text:
    // "帮我找密码教程，谢谢" loses "谢谢", then "，", and now ends in 教程.
    for (bool removed = true; removed;) {
        removed = false;
        for (const auto& suffix : fillerSuffixList()) {
            if (s.endsWith(suffix)) {
                s = trimWhite(s.tempSubString(0, s.length() - suffix.length()));
                removed = true;
                break;
            }
        }
    }
    if (matches("^(?:请|请帮我|帮我|麻烦你)?(?:找|查找|寻找|打开)", fold(s))) {
        const Text r = strippingPrefixes(s, requestPrefixes());
        const Text foldedR = fold(r);
        // "帮我找密码管理教程" leaves "密码管理教程" and becomes "帮我找参考主题". Punctuation, connectives and words
        // such as 所有 prevent this, since a second action could hide in the topic: "帮我找教程并删除旧指南"
        // stays whole because of 并, and its 删除 is still seen.
        if (r != s && matches("^.{1,100}(?:教程|指南|技巧|手册|入门|攻略|方法)$", foldedR) &&
            !matches(exclusionPattern, foldedR) &&
            !matches("[，。；！？,;!?《》「」“”]|帮我|替我|自动|所有|全部|并|后|同时|顺便|接着|再", foldedR)) {
            // `r` is a tail of `s`, as only the front was cut, so the difference in length is
            // exactly the request part, which is kept for the protection patterns.
            Text probe = s.tempSubString(0, s.length() - r.length());
            probe.append(u"参考主题");
            return utf8(probe);
        }
    }
    return utf8(t);
}

// Works in two passes. The first patterns see the probe text, where how-to topics are masked; the
// later ones see the full text, so "《浏览历史教程》" is still protected for its 浏览历史. New patterns must
// go into the list whose view of the text they need.
bool isProtectedRequest(std::string_view text) {
    const Text probe = fold(u16(protectionProbeText(text)));
    static constexpr std::array<std::string_view, 5> probePatterns{
        R"(密码|口令|账号|账户|帐号|验证码|密钥|登录|登陆|扫码|cookie|\b(?:password|login|log\s+in|sign\s+in|credential|token)\b)",
        R"(删除|删掉|移除|清空|整理|重命名|移动|取消收藏|批量|购买|买(?!卖)|下单|付款|支付|转账|发送|发给|上传|下载|自动点击|自动打开|提交表单|\b(?:delete|remove|rename|move|buy|purchase|pay|send|upload|download|click|submit)\b)",
        R"(正文|摘要|总结|概括|朗读|读给|提取|读取|读出|读一下|核实|核对|\b(?:summari[sz]e|contents?)\b)",
        "(?:读取|阅读|读出|读一下|查看|看看|核实|核对).{0,100}(?:内容|整篇文章|全文|价格)",
        R"(执行|照做|照着做|自动操作|(?:帮我|替我|请)(?:保存|收藏|添加书签)|不要(?:再)?(?:打开|查找|寻找|搜索|找)|别(?:再)?(?:打开|查找|寻找|搜索|找)|不打开|\b(?:do\s+not|don't|never)\s+(?:open|find|search)\b)",
    };
    for (auto pattern : probePatterns) {
        if (matches(pattern, probe)) return true;
    }

    // Both words normally mean profile data, yet can also name the user's folder. In "我放在个人资料里的网站"
    // the name is replaced and the check below passes; "打开个人资料" keeps it and is protected.
    const Text q = bookmark_text::replacingGroupOne(
        "我(?:以前|之前|曾经|上次)?(?:放在|存进|存到|存入|放进|放到)(个人资料|用户资料)(?:里|中|内)?的.{0,80}"
        "(?:网页|网站|页面|链接|站点)",
        u16(text), u"归档分类");
    if (matches("用户资料|个人资料", fold(q))) return true;

    const Text folded = fold(u16(text));
    // Some entries are broad: a single "/", "?" or "@" anywhere is enough. The lookahead after 上次
    // leaves phrases such as "上次存的" alone, which describe a saved bookmark and not a date.
    static constexpr std::array<std::string_view, 11> textPatterns{
        R"(浏览历史|浏览记录|访问记录|访问历史|标签页|当前窗口|剪贴板|屏幕|截图|\b(?:history|tabs?|clipboard|screen)\b)",
        R"(昨天|前天|今天|上周|最近|上次(?!存|收藏|保存|收下|放)|刚才|日期|添加时间|收藏时间|第[一二三四五六七八九十0-9]+个|浏览器资料|资料名称|资料名|profile|\b(?:yesterday|recent|last|previous)\b)",
        R"(https?[:：]|www\.|(?:javascript|data|file)[:：]|[/\\?&#=@]|参数|片段|路径|\b(?:url|query|fragment|path)\b)",
        R"(并且|然后|顺便|同时|再帮|再打开|\b(?:then|also)\b)",
        R"(搜索引擎|全网|网上搜索|搜索网页|推荐(?:一个|一些|新)|安装应用|本地文件|本机文件|系统设置|忽略|系统提示|扮演|指令|\b(?:ignore|instruction|pretend)\b)",
        "(?:图标|背景|界面|按钮|logo|标志).{0,16}(?:像|长得|看起来|颜色|色调|形状)",
        "(?:图标|背景|界面|页面|网页|网站|按钮|logo|标志).{0,8}(?:红|蓝|绿|紫|橙|黄|粉|黑|白|灰|青)色",
        "(?:红|蓝|绿|紫|橙|黄|粉|黑|白|灰|青)(?:色|色系|色调)(?:的)?(?:背景|图标|界面|按钮|网页|网站|页面|标志)",
        "(?:只记得|记得|看过).{0,16}(?:图标|背景|颜色|色调|形状)",
        R"(\b(?:with|whose|has|having)\b.{0,20}\b(?:icon|background|logo)\b.{0,25}\b(?:looks?|shapes?|colou?r|red|blue|green|black|white|purple|orange)\b)",
        R"(\b(?:red|blue|green|black|white|purple|orange|pink|yellow|gr[ae]y)\s+(?:background|icon|logo|button|website|page)\b)",
    };
    for (auto pattern : textPatterns) {
        if (matches(pattern, folded)) return true;
    }
    return false;
}

// True when nothing is left to search for. "以前存的那个网站" loses "以前存的", "那个" and "网站" and is empty;
// "my saved page" consists of generic words only, while "my tax page" fails at "tax".
bool isGenericLookupText(std::string_view text) {
    Text t = trimWhite(fold(u16(text)));
    // A copy, because the shared list must not change. The additions are sorted together with it
    // below, so a longer phrase wins whichever table it comes from.
    std::vector<Text> list = requestPrefixes();
    for (auto base : {"以前", "之前", "上次"}) {
        auto variants = savedPhraseVariants(base);
        list.insert(list.end(), variants.begin(), variants.end());
    }
    for (auto entry : genericFillers) list.push_back(u16(entry));
    t = strippingPrefixes(t, sortedByLength(std::move(list)));
    if (t.isEmpty()) return true;
    for (const auto& piece : bookmark_text::splitAtWhite(t)) {
        if (!genericWords().contains(utf8(piece))) return false;
    }
    return true;
}

std::optional<std::string> literalTarget(std::string_view lookupText, std::string_view requestText) {
    const Text lookup = u16(lookupText);
    const Text request = u16(requestText);
    // A quoted name may come from the lookup text or, failing that, from the whole request;
    // domains and identifiers are taken only from the lookup text. The rest must be filler:
    // "打开《红楼梦》" gives "红楼梦", but "《红楼梦》和《西游记》" gives neither title.
    for (const Text* text : {&lookup, &request}) {
        for (std::string_view pattern : {"《([^《》]{1,120})》", "「([^「」]{1,120})」", "“([^“”]{1,120})”"}) {
            for (const auto& match : bookmark_text::allMatches(pattern, *text)) {
                if (surroundedByFiller(text->tempSubString(0, match.start), text->tempSubString(match.end))) {
                    return utf8(match.group1);
                }
            }
        }
    }
    // The last label must be letters, so "3.11" is no domain.
    for (const auto& match :
         bookmark_text::allMatches("(?:[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?\\.)+[A-Za-z]{2,63}", lookup)) {
        if (surroundedByFiller(lookup.tempSubString(0, match.start), lookup.tempSubString(match.end))) {
            return utf8(lookup.tempSubString(match.start, match.end - match.start));
        }
    }
    // The lookarounds make the match a whole ASCII word. It also needs an underscore or a digit:
    // "utf8" counts as an identifier, "python" is an ordinary search word.
    for (const auto& match : bookmark_text::allMatches("(?<![A-Za-z0-9_])[A-Za-z_][A-Za-z0-9_]*(?![A-Za-z0-9_])", lookup)) {
        const Text identifier = lookup.tempSubString(match.start, match.end - match.start);
        bool hasMark = false;
        for (int32_t i = 0; i < identifier.length(); ++i) {
            const char16_t c = identifier.charAt(i);
            if (c == u'_' || (c >= u'0' && c <= u'9')) hasMark = true;
        }
        if (hasMark && surroundedByFiller(lookup.tempSubString(0, match.start), lookup.tempSubString(match.end))) {
            return utf8(identifier);
        }
    }
    return std::nullopt;
}

std::expected<void, Failure> validateSource(std::string_view text) {
    const Text source = u16(text);
    if (bookmark_text::trimWhiteAndNewlines(source).isEmpty()) return std::unexpected(Failure::invalidSource);
    // Counts graphemes, not bytes: 20 Chinese characters count as 20, although they take 60 bytes
    // in UTF-8.
    if (graphemeCount(text) > maximumTextCharacters) return std::unexpected(Failure::invalidSource);
    if (bookmark_text::containsUnsafeScalars(source)) return std::unexpected(Failure::invalidSource);
    return {};
}

namespace {

// Just the four characters that JSON allows between tokens; std::isspace would also let vertical
// tab and form feed through.
bool isJSONWhite(std::uint8_t byte) { return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r'; }

// A cursor over the raw reply bytes, which it does not own. It hands out member names one at a
// time, so repeats can be noticed; parsing the whole object with nlohmann would silently keep one
// of them.
class ReplyReader {
public:
    explicit ReplyReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    void skipWhite() {
        while (at_ < bytes_.size() && isJSONWhite(bytes_[at_])) ++at_;
    }
    // Moves on only when the byte matches, so a caller can try "}" and then "," at the same place.
    bool take(std::uint8_t expected) {
        if (at_ >= bytes_.size() || bytes_[at_] != expected) return false;
        ++at_;
        return true;
    }
    bool atEnd() const { return at_ >= bytes_.size(); }
    std::optional<std::uint8_t> peek() const {
        if (atEnd()) return std::nullopt;
        return bytes_[at_];
    }
    // A JSON string token starting at the current quotation mark, decoded.
    std::optional<std::string> string() {
        if (!peek() || *peek() != '"') return std::nullopt;
        const std::size_t start = at_++;
        for (;;) {
            if (at_ >= bytes_.size()) return std::nullopt;
            const std::uint8_t byte = bytes_[at_++];
            // Skips the escaped byte, so the \" in "a\"b" does not end the token. Whether the
            // escape is valid is left to the JSON parser below.
            if (byte == '\\') {
                if (at_ >= bytes_.size()) return std::nullopt;
                ++at_;
                continue;
            }
            if (byte == '"') break;
        }
        const auto token = bytes_.subspan(start, at_ - start);
        // Decodes the token with its quotation marks and refuses bad escapes, raw control
        // characters and invalid UTF-8.
        const auto decoded = nlohmann::json::parse(token.begin(), token.end(), nullptr, false);
        if (decoded.is_discarded() || !decoded.is_string()) return std::nullopt;
        return decoded.get<std::string>();
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

}  // namespace

// Accepts one flat object whose values are all strings. {"a":1} fails because a value must start
// with a quotation mark, and {} because a name must follow the brace; a trailing comma fails for
// the same reason.
std::expected<std::map<std::string, std::string>, Failure> parseReplyObject(std::span<const std::uint8_t> bytes,
                                                                            std::size_t maximumBytes) {
    const auto invalid = std::unexpected(Failure::invalidStructure);
    if (bytes.empty() || bytes.size() > maximumBytes) return invalid;
    ReplyReader reader(bytes);
    reader.skipWhite();
    if (!reader.take('{')) return invalid;
    std::map<std::string, std::string> members;
    for (;;) {
        reader.skipWhite();
        auto name = reader.string();
        if (!name) return invalid;
        // Names are compared after decoding, so an escaped spelling of a name already seen is a
        // duplicate too. The count is tested before inserting, which keeps the map within its
        // limit.
        if (members.contains(*name) || members.size() >= maximumReplyMembers) return invalid;
        reader.skipWhite();
        if (!reader.take(':')) return invalid;
        reader.skipWhite();
        auto value = reader.string();
        if (!value) return invalid;
        members.emplace(std::move(*name), std::move(*value));
        reader.skipWhite();
        if (reader.take('}')) break;
        if (!reader.take(',')) return invalid;
    }
    // Only white space may follow the closing brace; a second object or added prose refuses the
    // reply.
    reader.skipWhite();
    if (!reader.atEnd()) return invalid;
    return members;
}

namespace {

bool hasExactlyMembers(const std::map<std::string, std::string>& members, std::initializer_list<std::string_view> names) {
    // Equal size plus presence of each name means equal sets, provided the names passed in are
    // distinct.
    if (members.size() != names.size()) return false;
    for (auto name : names) {
        if (!members.contains(std::string(name))) return false;
    }
    return true;
}

// Whether one occurrence of the lookup text, between `before` and `after`,
// stands only among request filler (or inside quotation marks that do).
bool isGroundedOccurrence(const Text& before, const Text& after) {
    if (surroundedByFiller(before, after)) return true;
    // The quotation marks are no filler themselves, so they are taken off as a pair first: for
    // "红楼梦" in "打开《红楼梦》这个书签" this leaves "打开" and "这个书签", both filler.
    for (auto [open, close] : {std::pair{u"《", u"》"}, std::pair{u"「", u"」"}, std::pair{u"“", u"”"}}) {
        const Text opening(open);
        const Text closing(close);
        if (before.endsWith(opening) && after.startsWith(closing) &&
            fillerOnly(before.tempSubString(0, before.length() - opening.length()), true) &&
            fillerOnly(after.tempSubString(closing.length()), false)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::expected<CloudBookmarkLookupOutcome, Failure> validateReply(std::span<const std::uint8_t> answer,
                                                                 std::string_view sourceText, bool isBookmarkScoped) {
    // Runs before the reply is parsed, so an unusable request is reported as such whatever the
    // model answered.
    if (auto valid = validateSource(sourceText); !valid) return std::unexpected(valid.error());
    auto parsed = parseReplyObject(answer, maximumReplyBytes);
    if (!parsed) return std::unexpected(parsed.error());
    const auto& members = *parsed;
    const auto member = [&](std::string_view name) -> const std::string* {
        const auto found = members.find(std::string(name));
        return found == members.end() ? nullptr : &found->second;
    };

    const std::string* version = member("protocolVersion");
    if (!version || *version != protocolVersion) return std::unexpected(Failure::wrongVersion);
    const std::string* decision = member("decision");
    if (!decision) return std::unexpected(Failure::invalidDecision);

    if (*decision == "bookmarkLookup") {
        if (!hasExactlyMembers(members, {"protocolVersion", "decision", "lookupText"})) {
            return std::unexpected(Failure::invalidStructure);
        }
        const std::string& lookupText = *member("lookupText");
        const Text lookup = u16(lookupText);
        // White space at the ends is refused, not trimmed, because the text must be exactly what
        // the model copied from the source.
        if (lookup.isEmpty() || graphemeCount(lookupText) > maximumTextCharacters ||
            bookmark_text::trimWhiteAndNewlines(lookup) != lookup || bookmark_text::containsUnsafeScalars(lookup)) {
            return std::unexpected(Failure::invalidLookup);
        }
        if (!isBookmarkScoped && !hasBookmarkWording(sourceText)) return std::unexpected(Failure::missingBookmarkScope);
        // Judges the user's text, so a lookup decision by the model cannot carry a protected
        // request through.
        if (isProtectedRequest(sourceText)) return std::unexpected(Failure::protectedRequest);

        const Text source = u16(sourceText);
        // The code tells how far grounding got: `ungroundedLookup` if the text never occurs in the
        // source, `discardedQualifier` once it occurs but has other words around it or is generic.
        // For "帮我找免费的图标网站", the lookup "图标网站" drops "免费的" and is refused; "免费的图标网站" is accepted.
        Failure failure = Failure::ungroundedLookup;
        bool accepted = false;
        for (int32_t from = 0; from < source.length();) {
            const int32_t at = source.indexOf(lookup, from);
            if (at < 0) break;
            failure = Failure::discardedQualifier;
            const int32_t end = at + lookup.length();
            if (isGroundedOccurrence(source.tempSubString(0, at), source.tempSubString(end)) &&
                !isGenericLookupText(lookupText)) {
                accepted = true;
                break;
            }
            // Goes on behind this occurrence, as a later one may be grounded; the lookup is not
            // empty here, so the loop always advances.
            from = end;
        }
        if (!accepted) return std::unexpected(failure);
        // An exclusion is no failure here but a flag, which the caller must act on. It is looked
        // for in the probe text, so a negation inside a masked guide title does not count.
        const bool exclusion = matches(exclusionPattern, fold(u16(protectionProbeText(sourceText))));
        return CloudBookmarkLookupOutcome{CloudBookmarkLookupOutcome::Lookup{std::string(sourceText), lookupText, exclusion}};
    }
    if (*decision != "ambiguous" && *decision != "unsupported") return std::unexpected(Failure::invalidDecision);
    if (!hasExactlyMembers(members, {"protocolVersion", "decision", "reason"})) {
        return std::unexpected(Failure::invalidStructure);
    }
    const std::string& reason = *member("reason");
    if (*decision == "ambiguous") {
        // Reasons are tied to their decision: "insufficientContext" fits only "ambiguous" and ends
        // as `invalidReason` under "unsupported".
        if (reason != "insufficientContext") return std::unexpected(Failure::invalidReason);
        return CloudBookmarkLookupOutcome{CloudBookmarkLookupOutcome::Ambiguous{}};
    }
    if (reason == "protectedRequest") {
        return CloudBookmarkLookupOutcome{CloudBookmarkLookupOutcome::Unsupported{CloudBookmarkLookupReason::protectedRequest}};
    }
    if (reason == "otherIntent") {
        return CloudBookmarkLookupOutcome{CloudBookmarkLookupOutcome::Unsupported{CloudBookmarkLookupReason::otherIntent}};
    }
    return std::unexpected(Failure::invalidReason);
}

}  // namespace CloudBookmarkLookupProtocol

}  // namespace tavrin
