/*
 * Recognises sentences that were put together at run time and cuts out their variable pieces, so
 * that a caller can translate the sentence and fill them in again. match picks a routine by the
 * pattern's rule; the routines split the format at "%@" and compare its literal parts with the
 * text byte by byte. The two tables hold the known sentences and the search conditions in the
 * order a caller should try them. Pieces are views into the matched text, which must outlive them.
 */
#include "core/i18n/ComposedMessagePattern.h"

namespace tavrin {
namespace {

using Piece = ComposedMessagePattern::Piece;
using Rule = ComposedMessagePattern::Rule;

constexpr std::string_view placeholder = "%@";
constexpr std::string_view segmentSeparator = " · ";

// The fixed parts around the placeholders of a format; at most three
// placeholders occur in the table.
struct FixedParts {
    // Three placeholders leave four fixed parts; the first or last is empty when the format begins
    // or ends with a placeholder.
    std::array<std::string_view, 4> parts{};
    std::size_t count = 0;
};

// Cuts a format at its placeholders: "用%@搜索“%@”" gives "用", "搜索“" and "”", so `count` is 3, one
// more than the placeholders.
FixedParts splitFormat(std::string_view format) {
    FixedParts fixed;
    std::size_t start = 0;
    std::size_t at = 0;
    // The limit keeps a slot for the tail: after three cuts the rest goes into the fourth part,
    // and a further "%@" in it would count as literal text.
    while ((at = format.find(placeholder, start)) != std::string_view::npos && fixed.count < 3) {
        fixed.parts[fixed.count++] = format.substr(start, at - start);
        start = at + placeholder.size();
    }
    fixed.parts[fixed.count++] = format.substr(start);
    return fixed;
}

// Takes what stands between prefix `a` and suffix `b`: "文件“报告”" with "文件“" and "”" gives "报告". An
// empty `b` fits any ending, so a format that ends in "%@" takes the rest of the text.
std::optional<std::vector<std::string_view>> matchOnePiece(std::string_view a, std::string_view b,
                                                           std::string_view text) {
    if (!text.starts_with(a) || !text.ends_with(b)) return std::nullopt;
    // Prefix and suffix may share bytes: "大于 字节" is 13 bytes, yet "大于 " and " 字节" are 7 each and
    // both fit around the same space. The piece is then empty, and the unsigned subtraction below
    // cannot wrap.
    if (text.size() < a.size() + b.size()) return std::vector<std::string_view>{std::string_view{}};
    return std::vector<std::string_view>{text.substr(a.size(), text.size() - a.size() - b.size())};
}

// Splits around three fixed parts: "已加密保存 3 个来源；1 个来源未更新。" gives "3" and "1".
std::optional<std::vector<std::string_view>> matchTwoPieces(const FixedParts& fixed, std::string_view text) {
    const auto a = fixed.parts[0];
    const auto b = fixed.parts[1];
    const auto c = fixed.parts[2];
    if (!text.starts_with(a) || !text.ends_with(c)) return std::nullopt;
    // The first occurrence after the prefix splits the text, so the first piece can never contain
    // the middle part, while the second may.
    const auto bAt = text.find(b, a.size());
    if (bAt == std::string_view::npos) return std::nullopt;
    const auto secondStart = bAt + b.size();
    const auto secondEnd = text.size() - c.size();
    // The middle part may run into the suffix; the second piece is then empty instead of having a
    // wrapped length.
    const auto second = secondStart <= secondEnd ? text.substr(secondStart, secondEnd - secondStart) : std::string_view{};
    return std::vector<std::string_view>{text.substr(a.size(), bAt - a.size()), second};
}

// Handles formats with one or two placeholders. A format with none or with three has no match
// here, so a sentence with three pieces needs Rule::threeSegments.
std::optional<std::vector<std::string_view>> matchFixedParts(std::string_view format, std::string_view text) {
    const auto fixed = splitFormat(format);
    if (fixed.count == 2) return matchOnePiece(fixed.parts[0], fixed.parts[1], text);
    if (fixed.count == 3) return matchTwoPieces(fixed, text);
    return std::nullopt;
}

// Uses only the format's text before the first placeholder and splits the rest at separators:
// "已绑定：甲 · 乙 · 丙" gives three pieces. A piece that itself contains " · " makes a fourth, and the
// text is refused.
std::optional<std::vector<std::string_view>> matchThreeSegments(std::string_view format, std::string_view text) {
    const auto prefix = splitFormat(format).parts[0];
    if (!text.starts_with(prefix)) return std::nullopt;
    std::string_view rest = text.substr(prefix.size());
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = rest.find(segmentSeparator);
        parts.push_back(rest.substr(0, at));
        // A fourth part already settles the refusal, so a long text is not split to its end.
        if (at == std::string_view::npos || parts.size() > 3) break;
        rest.remove_prefix(at + segmentSeparator.size());
    }
    if (parts.size() != 3) return std::nullopt;
    return parts;
}

}  // namespace

// No value means that the text is another sentence; an empty list is a match without pieces, as
// exactTexts gives.
std::optional<std::vector<std::string_view>> ComposedMessagePattern::match(std::string_view text) const {
    switch (rule) {
    case Rule::fixedParts: return matchFixedParts(format, text);
    case Rule::engineSearch: {
        auto found = matchFixedParts(format, text);
        // Both pieces are read, so this rule needs a format with two placeholders. "用搜索引擎搜索“天气”"
        // splits into "搜索引擎" and "天气" and is refused, because the first piece contains "搜索".
        if (!found || (*found)[0].empty() || (*found)[1].empty() ||
            (*found)[0].find("搜索") != std::string_view::npos) {
            return std::nullopt;
        }
        return found;
    }
    case Rule::threeSegments: return matchThreeSegments(format, text);
    case Rule::exactTexts:
        for (std::string_view exact : exactTexts) {
            if (exact == text) return std::vector<std::string_view>{};
        }
        return std::nullopt;
    }
    return std::nullopt;
}

namespace {

// Recognised only as whole texts, through the table's exactTexts row, whose format is therefore
// empty.
constexpr std::string_view directTexts[] = {"本机动作", "用户执行后联网", "当前菜单命令不可用。"};

// Holds a place in a row's treatments, so that the second piece can be translated while the first
// stays as it is.
constexpr Piece keep = Piece::unchanged;

// The first match wins, so a narrower sentence stands before a wider one: "已理解：打开「%@」" precedes
// "已理解：%@", which would treat "打开「…」" as a search condition. Each format is also the key of its
// English text, so changing a character here means changing the sentence where it is composed and
// its table entry as well. Treatments in braces apply to the pieces in order.
constexpr ComposedMessagePattern patterns[] = {
    {"%@ · 需要辅助功能权限", {Piece::localized}},
    {"%@ · 当前菜单命令不可用。", {Piece::localized}},
    {"%@ · 自选位置", {Piece::localized}},
    {"", {}, Rule::exactTexts, directTexts},
    {"用%@搜索“%@”", {}, Rule::engineSearch},
    {"别名匹配：%@"},
    {"本机 AI 建议：%@"},
    {"系统索引显示正文命中“%@”"},
    {"设置别名匹配：%@ · 本机"},
    {"可能是别名输入错误：%@"},
    {"在文件管理器中打开“%@”"},
    {"打开 %@"},
    {"%@ · 将用默认浏览器打开"},
    {"系统设置%@ · 本机", {Piece::localized}},
    {"设置别名匹配：%@"},
    {"可能是设置名称输入错误：%@"},
    {"书签标题：%@", {Piece::localized}},
    {"书签文件夹：%@", {Piece::localized}},
    {"书签标题/域名匹配“%@”"},
    {"快捷键已更新为 %@。"},
    {"%@ 已被占用，请录制新的快捷键。"},
    {"%@ 已被其他应用占用，请从系统托盘打开岚衡并在设置中调整快捷键。"},
    {"%@ 已保存，但当前被系统或其他应用占用；本次无法注册。"},
    {"%@ 已保存，但桌面没有绑定它；可在桌面的快捷键设置里为岚衡另设按键。"},
    {"%@ 已保存，但此桌面未提供全局快捷键服务，需在桌面的键盘设置里绑定它。"},
    {"截图快捷键 %@ 注册失败，可使用搜索窗口右上角的相机按钮。"},
    {"此桌面没有系统托盘，Lomantis 的菜单无法显示；按 %@ 或再次启动 lomantis 即可打开搜索。"},
    {"此 GNOME 桌面未提供全局快捷键服务；打开岚衡设置的“通用”页，开启“在 GNOME 键盘设置中添加快捷键”，岚衡会把 %@ 添加为 GNOME 的键盘快捷键，按下即可打开搜索。在那之前，再次启动 lomantis 即可打开搜索。"},
    {"设置文件已损坏，已恢复默认设置；原文件保存在 %@。"},
    {"设置文件超过 8 MiB，过大无法读取，已恢复默认设置；原文件保存在 %@。"},
    {"固定结果的记录文件已损坏，固定的结果已清空；原文件保存在 %@。"},
    {"使用记录文件已损坏，结果排序暂时不再参考以往的使用；原文件保存在 %@。"},
    {"自定义搜索引擎文件已损坏，网页搜索暂时只提供内置搜索引擎；原文件保存在 %@。"},
    {"快捷网站文件已损坏，自定义的快捷网站已清空；原文件保存在 %@。"},
    {"文本片段文件已损坏，文本片段已清空；原文件保存在 %@。"},
    {"应用用途文件已损坏，自定义的应用用途已清空；原文件保存在 %@。"},
    {"本机搜索历史文件已损坏，已开始新的历史；原文件保存在 %@。"},
    {"计算历史文件已损坏，已开始新的历史；原文件保存在 %@。"},
    {"文件 %@ 已损坏，已重新开始；原文件保存在 %@。"},
    {"书签库中有一个来源已损坏，其中的书签暂时无法搜索；文件原样保留在 %@。可在设置的“网页”页撤销该来源后重新导入。"},
    {"书签库中有一个来源已损坏，其中的书签暂时无法搜索；原文件另存了一份在 %@。可在设置的“网页”页撤销该来源后重新导入。"},
    {"无法读取已保存的 AI 配置，已恢复默认配置；原设置保存在 %@。"},
    {"无法保存到 %@（%@）；更改先保留在内存中，磁盘可以写入后会自动保存，在那之前退出会丢失这些更改。请检查磁盘空间和该文件夹的权限。", {keep, Piece::localized}},
    {"系统密钥读取超过 %@ 秒，已停止等待；系统调用可能仍在结束，请按系统提示处理后重试。"},
    {"本机搜索历史的密钥不可用：%@；历史文件保持不变，解锁或启动系统密钥环后重新启动 Lomantis 即可读取。", {Piece::localized}},
    {"计算历史的密钥不可用：%@；历史文件保持不变，解锁或启动系统密钥环后重新启动 Lomantis 即可读取。", {Piece::localized}},
    {"无法读取本机搜索历史文件 %@（%@）；历史文件保持不变。请检查该文件夹的权限，可以访问后重新启动 Lomantis 即可读取。", {keep, Piece::localized}},
    {"无法读取计算历史文件 %@（%@）；历史文件保持不变。请检查该文件夹的权限，可以访问后重新启动 Lomantis 即可读取。", {keep, Piece::localized}},
    {"密钥环状态检查超过 %@ 秒，暂时无法确认密钥是否存在；本机搜索仍可使用。"},
    {"无法更新登录时自动启动：%@"},
    {"正在测试 %@ 的问答与语义理解…", {Piece::localized}},
    {"正在等待系统密钥环读取当前配置的密钥（最多 %@ 秒）；请按系统提示处理，也可取消，本机搜索仍可使用。"},
    {"模型服务返回错误（%@），请稍后重试或检查服务兼容性。"},
    {"网络请求失败：%@", {Piece::localized}},
    {"已绑定：%@ · %@ · %@", {}, Rule::threeSegments},
    {"诊断报告已导出：%@"},
    {"别名已被其他结果占用：%@"},
    {"无法导出诊断报告：%@"},
    {"无法清除本地使用学习数据：%@", {Piece::localized}},
    {"无法清除固定结果：%@", {Piece::localized}},
    {"无法保存该位置的访问授权：%@"},
    {"无法保存搜索范围设置：%@"},
    {"未加入「%@」：%@", {keep, Piece::localized}},
    {"无法打开“%@”：%@", {keep, Piece::localized}},
    {"无法删除模型：%@"},
    {"本机搜索助手已自动降级：%@"},
    {"已理解为%@类应用"},
    {"已理解为%@类应用，但本机应用目录里没有找到对应应用。"},
    {"已理解为%@类应用；已从本机应用目录补充 %@ 个可启动候选，仍需选择后才会打开"},
    {"已理解为打开 %@；网址来自本机快捷库，仍需按回车或点击后才会打开"},
    {"已理解为打开“%@”；找到 %@ 个本机书签候选，仍需按回车或点击后才会打开"},
    {"已识别网站称呼“%@”，但本机快捷网站和已导入书签中都没有匹配；可到“设置 → 网页”导入书签，或添加名称、别名和固定 HTTPS 地址。"},
    {"已识别网站称呼“%@”，但本机快捷网站中没有唯一匹配；可到“设置 → 网页”添加名称、别名和固定 HTTPS 地址。"},
    {"已从本机系统设置目录找到 %@ 个可用页面；仍需选择后才会打开，不会读取或修改设置"},
    {"已从本机系统设置目录找到 %@ 个可用页面；当前系统不可用的页面已省略；仍需选择后才会打开，不会读取或修改设置"},
    {"已在本机加密书签索引中找到 %@ 个候选；书签标题、文件夹、网址和候选均未发送，仍需再次执行才会打开"},
    {"已找到 %@ 个可导入来源；尚未读取书签内容。"},
    {"已完成 %@ 个来源的只读预览；确认后才会加密保存。"},
    {"已加密保存 %@ 个来源；%@ 个来源未更新。"},
    {"AI 已理解：查找%@类应用", {Piece::localized}},
    {"AI 已理解：%@", {Piece::segments}},
    {"工具执行失败：%@。"},
    {"没有注册工具执行器：%@。"},
    {"执行工具缺少当前权限或联网能力：%@。"},
    {"执行计划步骤过多：%@。"},
    {"工具未注册：%@。"},
    {"工具被禁止执行：%@。"},
    {"工具需要用户确认：%@。"},
    {"工具输入不是受控引用：%@。"},
    {"暂不支持的意图：%@。"},
    {"不支持的意图协议版本：%@"},
    {"意图输入超过长度限制：%@。"},
    {"意图字段不能为空：%@。"},
    {"意图字段过长：%@。"},
    {"意图字段数量超限：%@（%@）。"},
    {"意图字段包含不允许的值：%@。"},
    {"不支持的文件扩展名：%@。"},
    {"文件大小条件无效：%@。"},
    {"多步骤计划超过上限：%@。"},
    {"意图包含未知字段：%@。"},
    {"本机 AI 已理解：文件名含“%@” · %@", {keep, Piece::segments}},
    {"本机 AI 已理解：%@", {Piece::segments}},
    {"已理解：打开「%@」"},
    {"已理解：%@", {Piece::segments}},
    // A location's name: a built-in one ("桌面") reads in the interface
    // language, a folder's own name stays as it is.
    {"没有应用位置条件：“%@”不在当前搜索范围，请先在设置中加入并授权该位置。", {Piece::localized}},
    {"没有应用位置条件：当前搜索范围里有多个同名“%@”位置，请先在设置中保留唯一名称。", {Piece::localized}},
    {"没有应用位置条件：“%@”目前不可访问，请检查磁盘、云端下载或位置授权。", {Piece::localized}},
    {"功能相关：%@"},
    {"联网增强：%@"},
    {"文件“%@”"},
    {"句末的%@没有算进文件名，仍按名称和文件类型查找。"},
    {"将发送前 %@ 个字符；原内容共 %@ 个字符"},
    {"将发送全部 %@ 个字符"},
    {"岚衡缺少联网语义协议资源（%@），请重新安装或更新应用。"},
    {"模型服务网络连接失败：%@", {Piece::localized}},
    {"模型服务已连接，但结构化语义输出未通过岚衡的安全协议校验（%@）。请检查模型兼容性。", {Piece::localized}},
    {"无法解析 %@，请检查接口地址或 DNS 设置。"},
    {"无法连接 %@，请检查网络或代理设置。"},
    {"联网 AI 已理解：%@", {Piece::segments}},
    {"已理解为在“%@”里搜索，但本机快捷网站里没有支持带词搜索的匹配；可到“设置 → 网页”添加名称与含关键词的地址模板。"},
    {"已理解为在 %@ 里搜索“%@”；网址来自本机快捷库，仍需按回车后才会打开"},
};

// Order matters here too: "大于 %@ 字节" takes "100" from "大于 100 字节", while "大于 %@" placed before it
// would take "100 字节" and leave the unit in Chinese. "文件名含其中一个%@" precedes "文件名含%@" for the same
// reason.
constexpr ComposedMessagePattern segmentPatterns[] = {
    {"文件标签「%@」"},
    {"名称含「%@」"},
    // A built-in location is named by the program ("桌面"); a chosen folder's
    // own name is not in the table and stays as it is.
    {"位置「%@」", {Piece::localized}},
    {"修改时间「%@」", {Piece::localized}},
    {"文件名含其中一个%@"},
    {"文件名含%@"},
    {"文件夹名称含%@"},
    {"大于 %@ 字节"},
    {"小于 %@ 字节"},
    {"大于 %@"},
    {"小于 %@"},
};

}  // namespace

// The span refers to a constant array that lives as long as the program, so callers may keep it.
std::span<const ComposedMessagePattern> composedMessagePatterns() { return patterns; }

std::span<const ComposedMessagePattern> conditionSegmentPatterns() { return segmentPatterns; }

}  // namespace tavrin
