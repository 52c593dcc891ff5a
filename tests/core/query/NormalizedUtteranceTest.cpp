#include "core/query/NormalizedUtterance.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

struct UtteranceCase {
    const char* input;
    const char* core;  // nullptr: the input unchanged
    std::optional<std::string> hedge;
    std::vector<std::string> spans;
};

TEST(NormalizedUtterance, StripsFillersSequenceWordsAndOneEnding) {
    const UtteranceCase cases[] = {
        {"麻烦帮我找合同", "找合同", {}, {"麻烦帮我"}},
        {"麻烦帮我找合同吧", "找合同", "吧", {"麻烦帮我", "吧"}},
        {"好", nullptr, {}, {}},                 // nothing meaningful after the filler
        {"我想要下载", "下载", {}, {"我想要"}},  // longest filler first
        {"嗯，那个，帮我找合同", "找合同", {}, {"嗯", "那个", "帮我"}},
        {"  帮我：找合同  ", "找合同", {}, {"帮我"}},
        {"那.pdf", nullptr, {}, {}},  // a filler opening a file name
        {"打开微信然后聊天", "打开微信聊天", {}, {"然后"}},
        {"打开微信然后发送给张三", "打开微信然后发送给张三", {}, {}},  // the second part is an action
        {"合同相关的东西谢谢", "合同相关的东西", "谢谢", {"谢谢"}},    // one hedge only
        {"请帮我找一下周报之类的", "找一下周报", "之类的", {"请帮我", "之类的"}},
        {"帮我打开Safari然后看看", "打开Safari", "看看", {"帮我", "然后", "看看"}},
        {"找合同吧", "找合同", "吧", {"吧"}},
        {"微信吧", "微信吧", {}, {}},  // fewer than three characters would remain
        {"，、 ", nullptr, {}, {}},    // separators only
        {"  ", nullptr, {}, {}},
        {"", nullptr, {}, {}},
        {"帮我\xff合同", "\xff合同", {}, {"帮我"}},  // invalid bytes pass through
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const NormalizedUtterance expected{c.input, c.core ? c.core : c.input, c.hedge, c.spans};
        EXPECT_EQ(NormalizedUtterance::make(c.input), expected);
    }
}

TEST(NormalizedUtterance, SearchVariantsPutTheCoreFirst) {
    EXPECT_EQ(NormalizedUtterance::make("微信").searchVariants(), std::vector<std::string>{"微信"});
    EXPECT_EQ(NormalizedUtterance::make(" 微信").searchVariants(),
              (std::vector<std::string>{"微信", " 微信"}));
    EXPECT_EQ(NormalizedUtterance::make("找合同吧").searchVariants(),
              (std::vector<std::string>{"找合同", "找合同吧"}));
}

TEST(NormalizedUtterance, RemovingTrailingHedgesTakesEveryHedge) {
    const std::pair<const char*, const char*> cases[] = {
        {"合同相关的东西谢谢", "合同"},
        {" 周报之类的看一下 ", "周报"},
        {"谢谢", "谢谢"},              // nothing in front of it
        {"周报看看吧", "周报看看吧"},  // a particle is no hedge
        {"", ""},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(NormalizedUtterance::removingTrailingHedges(input), expected);
}

// A query at the model's 20000-character cap made of fillers and hedges.
TEST(NormalizedUtterance, HandlesLongRunsOfWords) {
    std::string fillers;
    for (int i = 0; i < 10000; ++i) fillers += "嗯，";
    const NormalizedUtterance u = NormalizedUtterance::make(fillers + "找合同");
    EXPECT_EQ(u.core, "找合同");
    EXPECT_EQ(u.strippedSpans.size(), 10000u);

    std::string hedges = "合同";
    for (int i = 0; i < 9999; ++i) hedges += "谢谢";
    EXPECT_EQ(NormalizedUtterance::removingTrailingHedges(hedges), "合同");
}

TEST(NormalizedUtterance, StartsWithActionWord) {
    for (const char* text : {"  下载文件", "发送给张三", "打開檔案", "重命名"}) {
        EXPECT_TRUE(NormalizedUtterance::startsWithActionWord(text)) << text;
    }
    for (const char* text : {"聊天", "", "文件下载", "打"}) {
        EXPECT_FALSE(NormalizedUtterance::startsWithActionWord(text)) << text;
    }
}

}  // namespace
}  // namespace tavrin
