#include "core/text/PhoneticKeys.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

struct KeysCase {
    std::string_view text;
    std::string_view full;
    std::string_view initials;
};

// Common application, place and file words, many with polyphonic characters
// whose word reading differs from the character's most frequent one.
constexpr KeysCase kGolden[] = {
    {"地图", "ditu", "dt"},
    {"高德地图", "gaodeditu", "gddt"},
    {"百度地图", "baiduditu", "bddt"},
    {"银行", "yinhang", "yh"},
    {"招商银行", "zhaoshangyinhang", "zsyh"},
    {"自行车", "zixingche", "zxc"},
    {"音乐", "yinyue", "yy"},
    {"网易云音乐", "wangyiyunyinyue", "wyyyy"},
    {"快乐", "kuaile", "kl"},
    {"了解", "liaojie", "lj"},
    {"重庆", "chongqing", "cq"},
    {"重要文件", "zhongyaowenjian", "zywj"},
    {"长沙", "changsha", "cs"},
    {"长城", "changcheng", "cc"},
    {"校长", "xiaozhang", "xz"},
    {"项目计划", "xiangmujihua", "xmjh"},
    {"会计报表", "kuaijibaobiao", "kjbb"},
    {"微信", "weixin", "wx"},
    {"支付宝", "zhifubao", "zfb"},
    {"系统设置", "xitongshezhi", "xtsz"},
    {"厦门", "xiamen", "xm"},
    {"绿色", "luse", "ls"},
    {"2024年报告", "2024nianbaogao", "2nbg"},
    {"微信WeChat", "weixinwechat", "wxw"},
    {"Quarterly Sales Report", "quarterlysalesreport", "qsr"},
    {"Safari", "safari", "s"},
    {"iPhone 15 Pro", "iphone15pro", "i1p"},
    {"cafe deja", "cafedeja", "cd"},
    {"Café Déjà", "cafedeja", "cd"},
    {"カメラ", "kamera", "k"},
    {"", "", ""},
    {"---", "", ""},
};

TEST(PhoneticKeys, GoldenWords) {
    for (const auto& c : kGolden) {
        const PhoneticKeys keys = phoneticKeys(c.text);
        EXPECT_EQ(keys.full, c.full) << c.text;
        EXPECT_EQ(keys.initials, c.initials) << c.text;
    }
}

TEST(PhoneticKeys, InvalidUtf8DoesNotCrash) {
    const PhoneticKeys keys = phoneticKeys("\xE9t\xE9 \xFF");
    EXPECT_NE(keys.full.find('t'), std::string::npos);
}

TEST(PhoneticKeys, SameKeysFromManyThreads) {
    const std::vector<std::string_view> words = {"高德地图", "招商银行", "カメラ", "Crème", "重庆长沙"};
    std::vector<PhoneticKeys> expected;
    for (auto w : words) expected.push_back(phoneticKeys(w));

    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                for (std::size_t i = 0; i < words.size(); ++i) {
                    if (phoneticKeys(words[i]) != expected[i]) ++mismatches[static_cast<std::size_t>(t)];
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace tavrin
