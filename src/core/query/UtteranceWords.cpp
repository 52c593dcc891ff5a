/*
 * Holds the literal word lists and hands each out as a vector ordered by longestFirst. Each vector
 * is a function-local static: the first call builds it, with initialisation that is thread-safe by
 * the language, and later calls return the same object. The elements are views of string literals,
 * so they stay valid for the whole run.
 */
#include "core/query/UtteranceWords_p.h"

#include "core/query/LongestFirst.h"

#include <iterator>

namespace tavrin::query_detail {
namespace {

// Source order matters: words of equal length are tried in this order.
constexpr std::string_view kLeadingFillers[] = {
    "比如说", "比如讲",   "举个例子", "就好比", "麻烦你", "麻烦帮我", "麻烦", "请帮我", "请帮忙", "帮我",
    "帮忙",   "给我",     "替我",     "我想要", "我想",   "我们要",   "我们", "我要",   "我打算", "我准备",
    "能不能", "可不可以", "可以帮我", "可以",   "那个",   "这个",     "嗯",   "呃",     "哦",     "欸",
    "诶",     "哎",       "就",       "那",     "好",     "比如",     "例",   "像"};

// "再" is the start of "再来"; in a prefix match, trying the short word first would leave "来" behind,
// hence the ordering by length.
constexpr std::string_view kSequenceWords[] = {"，然后", "然后", "接着", "之后", "再来",
                                               "再",     "顺便", "并且", "同时", "就"};

// Some entries are the tail of others: "相关的内容" ends in "的内容", so the longer one has to come first
// to be taken whole.
constexpr std::string_view kTrailingHedges[] = {
    "相关的内容", "相关的内容。", "相关东西", "相关的东西", "相关内容", "之类的东西", "之类的",
    "之类",       "什么的",       "什么来着", "的内容",     "的东西",   "看看",       "看下",
    "看一下",     "瞧一瞧",       "好吗",     "可以吗",     "行吗",     "谢谢"};

// Simplified and traditional spellings are separate entries, as in "打开" and "打開".
constexpr std::string_view kActionWords[] = {
    "下载", "上传", "保存", "另存", "复制", "粘贴", "删除", "移到", "移动",   "重命名",
    "打开", "打開", "开启", "開啟", "安装", "安裝", "卸载", "发送", "发送给", "分享",
    "打印", "编辑", "翻譯", "翻译", "转换", "轉換", "填写", "填寫", "登录",   "登入",
    "付款", "购买", "支付", "订阅", "评论", "点赞", "收藏", "关注"};

// Pins the table sizes at compile time: adding or dropping a word fails the build until its count
// is changed too.
static_assert(std::size(kLeadingFillers) == 38 && std::size(kSequenceWords) == 10 &&
              std::size(kTrailingHedges) == 20 && std::size(kActionWords) == 38);

}  // namespace

const std::vector<std::string_view>& leadingFillerWords() {
    static const std::vector<std::string_view> words = longestFirst(kLeadingFillers);
    return words;
}

const std::vector<std::string_view>& sequenceWords() {
    static const std::vector<std::string_view> words = longestFirst(kSequenceWords);
    return words;
}

const std::vector<std::string_view>& trailingHedgeWords() {
    static const std::vector<std::string_view> words = longestFirst(kTrailingHedges);
    return words;
}

const std::vector<std::string_view>& actionWords() {
    static const std::vector<std::string_view> words = longestFirst(kActionWords);
    return words;
}

}  // namespace tavrin::query_detail
