#pragma once
// Word lists that reduce a free-text request to a capability phrase. Stored
// already normalised (folded, without spaces or punctuation), tried in order.

#include <array>
#include <string_view>

namespace tavrin::capability_phrases {

inline constexpr std::string_view punctuation = "，,。.!！?？;；:：、\"'“”‘’（）()[]【】";

inline constexpr std::array<std::string_view, 23> requestOpeners = {
    "请帮我推荐一个", "请帮我找一个", "帮我推荐一个", "帮我找一个", "我想找一个", "我想要一个",
    "给我推荐一个", "给我找一个", "推荐一个", "有没有一个", "有没有", "找一个", "找个", "打开一个",
    "打开", "我想要用", "我想用", "我想要", "我想", "请推荐", "推荐", "请找", "帮我找"};

inline constexpr std::array<std::string_view, 6> purposePrefixes = {"可以用来", "能够用来", "可以", "能够", "用来", "能"};

inline constexpr std::array<std::string_view, 3> questionSuffixes = {"可以吗", "行吗", "好吗"};

inline constexpr std::array<std::string_view, 12> applicationWordSuffixes = {
    "的应用程序", "的应用", "的软件", "的app", "的工具", "的程序", "应用程序", "应用", "软件", "app", "工具", "程序"};

inline constexpr std::array<std::string_view, 16> fileWords = {
    "文件夹", "格式的文件", "格式文件", "扩展名", "文件类型", "大于", "小于", "超过",
    "以内", "以上", "以下", "最近修改", "修改过", "最近打开", "finder标签", "标签为"};

inline constexpr std::array<std::string_view, 6> applicationWords = {"应用程序", "应用", "软件", "app", "工具", "程序"};

}  // namespace tavrin::capability_phrases
