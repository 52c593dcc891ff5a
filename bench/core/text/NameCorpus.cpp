/*
 * Builds names from fixed word lists: a script is chosen first, then one to three words, then an
 * optional number and an ending. One seeded generator feeds every choice, so adding, dropping or
 * reordering a draw, or resizing a list, changes the names that follow. The count takes no part in
 * the draws, so with one seed a shorter corpus is the start of a longer one.
 */
#include "core/text/NameCorpus.h"

#include <array>
#include <random>

namespace tavrin::bench {
namespace {

constexpr std::array kLatinWords = {
    "report", "quarterly", "sales", "invoice", "project", "plan", "meeting", "notes", "draft", "final",
    "budget", "design", "review", "photo", "holiday", "backup", "archive", "summary", "contract", "resume",
    "chrome", "safari", "terminal", "calendar", "music", "player", "studio", "editor", "viewer", "manager",
    "linux", "kernel", "config", "server", "client", "python", "script", "readme", "license", "changelog",
    "café", "naïve", "über", "smörgåsbord", "Crème", "Résumé", "Ångström", "façade", "jalapeño", "Zoë"};

constexpr std::array kChineseWords = {
    "项目", "计划", "报告", "会议", "纪要", "合同", "发票", "预算", "设计", "方案", "总结", "照片",
    "旅行", "备份", "资料", "文档", "表格", "演示", "音乐", "地图", "银行", "重庆", "长沙", "北京",
    "上海", "深圳", "学习", "笔记", "作业", "试卷", "简历", "工资", "财务", "季度", "年度", "客户",
    "高德", "招商", "微信", "支付宝", "网易", "云", "系统", "设置", "重要", "了解", "行程", "快乐"};

constexpr std::array kExtensions = {".txt", ".pdf", ".docx", ".xlsx", ".pptx", ".png", ".jpg", ".md",
                                    ".app", ".zip", ".tar.gz", ".mp3", "", "", ""};

}  // namespace

std::vector<std::string> makeNameCorpus(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    // Takes one draw per call; the list must not be empty, since its size is the divisor.
    const auto pick = [&](const auto& list) { return list[random() % list.size()]; };
    std::vector<std::string> names;
    names.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string name;
        const bool chinese = random() % 3 == 0;
        const int words = 1 + static_cast<int>(random() % 3);
        for (int w = 0; w < words; ++w) {
            if (chinese) {
                name += pick(kChineseWords);
            } else {
                if (w > 0) name += random() % 2 ? " " : "_";
                std::string word = pick(kLatinWords);
                // The draw comes first in the condition, so each Latin word uses one whether or
                // not it changes. The range check leaves "über" alone, as its first UTF-8 byte is
                // not an ASCII letter; "report" becomes "Report" (114 - 32 = 82).
                if (random() % 4 == 0 && !word.empty() && word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 32);
                name += word;
            }
        }
        if (random() % 3 == 0) {
            if (!chinese) name.push_back(' ');
            // Gives 2000 to 2029.
            name.append(std::to_string(2000 + random() % 30));
        }
        // Names without Chinese words stop at the first test and use no draw here.
        if (chinese && random() % 5 == 0) {
            name.push_back('v');
            name.append(std::to_string(random() % 9));
        }
        name += pick(kExtensions);
        names.push_back(std::move(name));
    }
    return names;
}

}  // namespace tavrin::bench
